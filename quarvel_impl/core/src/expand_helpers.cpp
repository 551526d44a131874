#include <string>

#include "expand.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

const Type* type_parameter_of_option(const TokenStream& ts, const Type& written) {
  const Type& ty = without_groups(written);
  if (ty.kind != Type::Kind::Path || segments(ty).empty()) return nullptr;
  const PathSegment& last = segments(ty).back();
  if (last.ident >= ts.size() || !ts[last.ident].is_ident("Option")) return nullptr;
  if (last.args_kind != PathSegment::Args::AngleBracketed || arguments(last).size() != 1) return nullptr;
  const GenericArgument& arg = arguments(last).front();
  if (!is_type(arg)) return nullptr;
  return &arg;
}

bool type_is_option(const TokenStream& ts, const Type& ty) { return type_parameter_of_option(ts, ty) != nullptr; }

void unoptional_type(const TokenStream& ts, const Type& ty, TokenStream& out) {
  const Type* inner = type_parameter_of_option(ts, ty);
  out.append(ts, (inner ? *inner : ty).range);
}

TokenStream unoptional_type(const TokenStream& ts, const Type& ty) {
  TokenStream out;
  unoptional_type(ts, ty, out);
  return out;
}

void use_as_display(bool uses_as_display, TokenStream& out) {
  static constexpr auto kUse = QUARVEL_TEMPLATE("use quarvel::__private::AsDisplay as _ ;");
  if (uses_as_display) quote(out, kUse, Span::call_site());
}

TokenStream use_as_display(bool uses_as_display) {
  TokenStream out;
  use_as_display(uses_as_display, out);
  return out;
}

namespace {

// `{ a , b }` or `( _0 , _1 )`: one binding per field, at its member.
void bindings_pat(const std::vector<Field>& fields, Delimiter delimiter, TokenStream& out) {
  size_t group = out.open_group(delimiter, Span::call_site());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.punct(',', Spacing::Alone, Span::call_site());
    binding_of(fields[i].member, out);
  }
  out.close_group(group);
}

}  // namespace

TokenStream field_type_tokens(const Field& field) {
  TokenStream out;
  if (field.tokens && field.ty) out.append(*field.tokens, field.ty->range);
  return out;
}

TokenStream trait_tokens(Trait t) {
  TokenStream out;
  trait_to_tokens(t, out);
  return out;
}

bool field_is_option(const Field& field) {
  return field.tokens && field.ty && type_is_option(*field.tokens, *field.ty);
}

void fields_pat(const std::vector<Field>& fields, TokenStream& out) {
  const bool tuple = !fields.empty() && !fields.front().member.is_named();
  bindings_pat(fields, tuple ? Delimiter::Parenthesis : Delimiter::Brace, out);
}

TokenStream fields_pat(const std::vector<Field>& fields) {
  TokenStream out;
  fields_pat(fields, out);
  return out;
}

namespace {

// `backtrace: ...capture()...,` for the From field's sibling that holds a backtrace.
void backtrace_initializer(const Field& backtrace_field, TokenStream& out) {
  static constexpr auto kSomeBacktrace =
      QUARVEL_TEMPLATE("#backtrace_member : ::core::option::Option::Some ( std::backtrace::Backtrace::capture ( ) ) ,");
  static constexpr auto kFromBacktrace =
      QUARVEL_TEMPLATE("#backtrace_member : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) ,");
  if (field_is_option(backtrace_field)) {
    quote(out, kSomeBacktrace, Span::call_site(), {{"backtrace_member", member_of(backtrace_field.member)}});
  } else {
    quote(out, kFromBacktrace, Span::call_site(), {{"backtrace_member", member_of(backtrace_field.member)}});
  }
}

}  // namespace

void from_initializer(const Field& from_field, const Field* backtrace_field, TokenStream& out) {
  static constexpr auto kSomeSource = QUARVEL_TEMPLATE("::core::option::Option::Some ( source )");
  static constexpr auto kSource = QUARVEL_TEMPLATE("source");
  static constexpr auto kBody = QUARVEL_TEMPLATE("{ #from_field_member : #source_value , #backtrace_init }");
  const auto source_value = [&](TokenStream& o) {
    if (field_is_option(from_field)) {
      quote(o, kSomeSource, Span::call_site());
    } else {
      quote(o, kSource, Span::call_site());
    }
  };
  const auto backtrace_init = [&](TokenStream& o) {
    if (backtrace_field) backtrace_initializer(*backtrace_field, o);
  };
  quote(out, kBody, Span::call_site(),
        {{"from_field_member", member_of(from_field.member)},
         {"source_value", source_value},
         {"backtrace_init", backtrace_init}});
}

TokenStream from_initializer(const Field& from_field, const Field* backtrace_field) {
  TokenStream out;
  from_initializer(from_field, backtrace_field, out);
  return out;
}

void insert_source_bound(const Attrs& attrs, const std::vector<Field>& fields, InferredBounds& error_bounds) {
  static constexpr auto kErrorBound = QUARVEL_TEMPLATE("::core::error::Error");
  static constexpr auto kErrorStaticBound = QUARVEL_TEMPLATE("::core::error::Error + 'static");
  if (attrs.transparent && !fields.empty()) {
    const Field& only = fields.front();
    if (!only.mentions_type_param) return;
    TokenStream bound;
    quote(bound, kErrorBound, Span::call_site());
    error_bounds.insert(field_type_tokens(only), bound);
  } else if (const Field* source = source_field(fields)) {
    if (!source->mentions_type_param) return;
    TokenStream bound;
    quote(bound, kErrorStaticBound, Span::call_site());
    error_bounds.insert(unoptional_type(*source->tokens, *source->ty), bound);
  }
}

void insert_display_bound(const std::vector<Field>& fields, uint32_t index, Trait trait,
                          InferredBounds& display_bounds) {
  if (index >= fields.size()) return;
  const Field& field = fields[index];
  if (field.mentions_type_param) display_bounds.insert(field_type_tokens(field), trait_tokens(trait));
}

void insert_self_bounds(InferredBounds& error_bounds) {
  TokenStream self_type;
  self_type.ident("Self", Span::call_site());
  error_bounds.insert(self_type, trait_tokens(Trait::Debug));
  error_bounds.insert(self_type, trait_tokens(Trait::Display));
}

}  // namespace quarvel
