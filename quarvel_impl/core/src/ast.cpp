#include "ast.h"

#include "fmt.h"
#include "generics.h"

namespace quarvel {

Result<Input> Input::from_parsed(const ParsedDecl& node) {
  switch (node.body) {
    case ParsedDecl::Body::Struct: {
      Result<Struct> s = Struct::from_parsed(node);
      if (!s) return std::move(s).error();
      Input input;
      input.struct_item = std::move(*s);
      return input;
    }
    case ParsedDecl::Body::Enum: {
      Result<Enum> e = Enum::from_parsed(node);
      if (!e) return std::move(e).error();
      Input input;
      input.kind = Input::Kind::Enum;
      input.enum_item = std::move(*e);
      return input;
    }
    case ParsedDecl::Body::Union: break;
  }
  return CompileError::spanning(*node.tokens, node.range, "union as errors are not supported");
}

Result<Struct> Struct::from_parsed(const ParsedDecl& node) {
  const TokenStream& ts = *node.tokens;
  Result<Attrs> attrs = get(ts, node.attrs);
  if (!attrs) return std::move(attrs).error();
  const ParamsInScope scope(ts, node.generics);
  const Span span = attrs->span().value_or(Span::call_site());
  Result<std::vector<Field>> fields = Field::multiple_from_parsed(ts, node.fields, scope, span);
  if (!fields) return std::move(fields).error();
  if (attrs->display) expand_shorthand(*attrs->display, *fields);

  Struct s;
  s.decl = &node;
  s.attrs = std::move(*attrs);
  s.ident = ts[node.ident];
  s.generics = &node.generics;
  s.fields = std::move(*fields);
  return s;
}

namespace {

// A variant without a display of its own takes the enum's; one that ends up
// with no display at all takes the enum's `transparent` unless it has its own.
void inherit(Variant& variant, const Attrs& enum_attrs) {
  if (!variant.attrs.display) variant.attrs.display = enum_attrs.display;
  if (variant.attrs.display) {
    expand_shorthand(*variant.attrs.display, variant.fields);
  } else if (!variant.attrs.transparent) {
    variant.attrs.transparent = enum_attrs.transparent;
  }
}

}  // namespace

Result<Enum> Enum::from_parsed(const ParsedDecl& node) {
  const TokenStream& ts = *node.tokens;
  Result<Attrs> attrs = get(ts, node.attrs);
  if (!attrs) return std::move(attrs).error();
  const ParamsInScope scope(ts, node.generics);
  const Span span = attrs->span().value_or(Span::call_site());

  Enum e;
  e.decl = &node;
  e.ident = ts[node.ident];
  e.generics = &node.generics;
  e.variants.reserve(node.variants.size());
  for (const VariantDecl& decl : node.variants) {
    Result<Variant> variant = Variant::from_parsed(ts, decl, scope, span);
    if (!variant) return std::move(variant).error();
    inherit(*variant, *attrs);
    e.variants.push_back(std::move(*variant));
  }
  e.attrs = std::move(*attrs);
  return e;
}

Result<Variant> Variant::from_parsed(const TokenStream& ts, const VariantDecl& variant, const ParamsInScope& scope,
                                     Span span) {
  Result<Attrs> attrs = get(ts, variant.attrs);
  if (!attrs) return std::move(attrs).error();
  const Span position_span = attrs->span().value_or(span);
  Result<std::vector<Field>> fields = Field::multiple_from_parsed(ts, variant.fields, scope, position_span);
  if (!fields) return std::move(fields).error();

  Variant v;
  v.tokens = &ts;
  v.decl = &variant;
  v.attrs = std::move(*attrs);
  v.ident = ts[variant.ident];
  v.fields = std::move(*fields);
  return v;
}

Result<std::vector<Field>> Field::multiple_from_parsed(const TokenStream& ts, const Fields& fields,
                                                       const ParamsInScope& scope, Span span) {
  std::vector<Field> out;
  out.reserve(fields.fields.size());
  for (size_t i = 0; i < fields.fields.size(); ++i) {
    Result<Field> field = Field::from_parsed(ts, static_cast<uint32_t>(i), fields.fields[i], scope, span);
    if (!field) return std::move(field).error();
    out.push_back(std::move(*field));
  }
  return out;
}

Result<Field> Field::from_parsed(const TokenStream& ts, uint32_t position, const FieldDecl& field,
                                 const ParamsInScope& scope, Span span) {
  Result<Attrs> attrs = get(ts, field.attrs);
  if (!attrs) return std::move(attrs).error();

  Field f;
  f.tokens = &ts;
  f.decl = &field;
  f.attrs = std::move(*attrs);
  if (field.ident) {
    f.member.kind = Member::Kind::Named;
    f.member.ident = ts[*field.ident];
  } else {
    f.member.kind = Member::Kind::Unnamed;
    f.member.index = position;
    f.member.span = span;
  }
  f.ty = field.ty;
  f.mentions_type_param = scope.intersects(*field.ty);
  return f;
}

}  // namespace quarvel
