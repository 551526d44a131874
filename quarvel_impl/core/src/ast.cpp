#include "ast.h"

#include "fmt.h"
#include "generics.h"

// Every record is filled in place, the first failure handed back as a
// Status: one fallible step per record rather than a Result of each record
// type moved up the chain.

namespace quarvel {

namespace {

// The helper attributes and the fields of a struct or a variant. A tuple
// field's position takes the span of the display literal or the transparent
// keyword, else `fallback`.
Status read_attrs_and_fields(const TokenStream& ts, const Items<Attribute>& attributes, const Fields& decls,
                             const ParamsInScope& scope, Span fallback, Attrs& attrs, std::vector<Field>& fields) {
  QUARVEL_TRY(get(ts, attributes, attrs));
  const Span position_span = attrs.span_or(fallback);
  fields = std::vector<Field>(decls.fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDecl& decl = decls.fields[i];
    Field& field = fields[i];
    QUARVEL_TRY(get(ts, decl.attrs, field.attrs));
    field.tokens = &ts;
    field.decl = &decl;
    if (decl.ident) {
      field.member.kind = Member::Kind::Named;
      field.member.ident = ts[*decl.ident];
    } else {
      field.member.kind = Member::Kind::Unnamed;
      field.member.index = static_cast<uint32_t>(i);
      field.member.span = position_span;
    }
    field.ty = decl.ty;
    field.mentions_type_param = scope.intersects(*decl.ty);
  }
  return Status::success();
}

Status read_struct(const ParsedDecl& node, Struct& s) {
  const TokenStream& ts = *node.tokens;
  s.decl = &node;
  s.ident = ts[node.ident];
  s.generics = &node.generics;
  const ParamsInScope scope(ts, node.generics);
  QUARVEL_TRY(read_attrs_and_fields(ts, node.attrs, node.fields, scope, Span::call_site(), s.attrs, s.fields));
  if (s.attrs.display) expand_shorthand(*s.attrs.display, s.fields);
  return Status::success();
}

// A variant without a display of its own takes the enum's: the enum's
// `#[error(...)]`, which has been read once without fault, is read again for
// the variant, whose fields its shorthands then name. A variant that ends up
// with no display at all takes the enum's `transparent` unless it has its own.
Status inherit(const TokenStream& ts, Variant& variant, const Attrs& enum_attrs) {
  if (!variant.attrs.display && enum_attrs.display) {
    QUARVEL_TRY(parse_error_attribute(variant.attrs, ts, *enum_attrs.display->attribute));
  }
  if (variant.attrs.display) {
    expand_shorthand(*variant.attrs.display, variant.fields);
  } else if (!variant.attrs.transparent) {
    variant.attrs.transparent = enum_attrs.transparent;
  }
  return Status::success();
}

Status read_enum(const ParsedDecl& node, Enum& e) {
  const TokenStream& ts = *node.tokens;
  e.decl = &node;
  e.ident = ts[node.ident];
  e.generics = &node.generics;
  QUARVEL_TRY(get(ts, node.attrs, e.attrs));
  const ParamsInScope scope(ts, node.generics);
  const Span span = e.attrs.span_or(Span::call_site());
  e.variants = std::vector<Variant>(node.variants.size());
  for (size_t i = 0; i < e.variants.size(); ++i) {
    const VariantDecl& decl = node.variants[i];
    Variant& variant = e.variants[i];
    variant.tokens = &ts;
    variant.decl = &decl;
    variant.ident = ts[decl.ident];
    QUARVEL_TRY(read_attrs_and_fields(ts, decl.attrs, decl.fields, scope, span, variant.attrs, variant.fields));
    QUARVEL_TRY(inherit(ts, variant, e.attrs));
  }
  return Status::success();
}

}  // namespace

Status Input::from_parsed(const ParsedDecl& node, Input& input) {
  switch (node.body) {
    case ParsedDecl::Body::Struct: return read_struct(node, input.struct_item);
    case ParsedDecl::Body::Enum: input.kind = Input::Kind::Enum; return read_enum(node, input.enum_item);
    case ParsedDecl::Body::Union: break;
  }
  return CompileError::spanning(*node.tokens, node.range, "union as errors are not supported");
}

}  // namespace quarvel
