#include <string>

#include "expand.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

const Type* type_parameter_of_option(const TokenStream& ts, const Type& ty) {
  if (ty.kind != Type::Kind::Path || ty.path.segments.empty()) return nullptr;
  const PathSegment& last = ty.path.segments.back();
  if (last.ident >= ts.size() || !ts[last.ident].is_ident("Option")) return nullptr;
  if (last.args_kind != PathSegment::Args::AngleBracketed || last.args.size() != 1) return nullptr;
  const GenericArgument& arg = last.args.front();
  if (arg.kind != GenericArgument::Kind::Type || arg.type.empty()) return nullptr;
  return &arg.type.front();
}

bool type_is_option(const TokenStream& ts, const Type& ty) { return type_parameter_of_option(ts, ty) != nullptr; }

TokenStream unoptional_type(const TokenStream& ts, const Type& ty) {
  const Type* inner = type_parameter_of_option(ts, ty);
  TokenStream out;
  out.append(ts, (inner ? *inner : ty).range);
  return out;
}

TokenStream use_as_display(bool uses_as_display) {
  static constexpr auto kUse = QUARVEL_TEMPLATE("use quarvel::__private::AsDisplay as _ ;");
  TokenStream out;
  if (uses_as_display) quote(out, kUse, Span::call_site());
  return out;
}

namespace {

// `{ a , b }`: the members of named fields.
void named_fields_pat(const std::vector<Field>& fields, TokenStream& out) {
  size_t group = out.open_group(Delimiter::Brace, Span::call_site());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.punct(',', Spacing::Alone, Span::call_site());
    fields[i].member.to_tokens(out);
  }
  out.close_group(group);
}

// `( _0 , _1 )`: one binding per tuple field, spanned at its position.
void tuple_fields_pat(const std::vector<Field>& fields, TokenStream& out) {
  size_t group = out.open_group(Delimiter::Parenthesis, Span::call_site());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.punct(',', Spacing::Alone, Span::call_site());
    const Member& member = fields[i].member;
    out.ident("_" + std::to_string(member.index), member_span(member));
  }
  out.close_group(group);
}

}  // namespace

TokenStream member_tokens(const Member& member) {
  TokenStream out;
  member.to_tokens(out);
  return out;
}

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

TokenStream ident_tokens(const Token& ident) {
  TokenStream out;
  out.push(ident);
  return out;
}

bool field_is_option(const Field& field) {
  return field.tokens && field.ty && type_is_option(*field.tokens, *field.ty);
}

TokenStream fields_pat(const std::vector<Field>& fields) {
  TokenStream out;
  if (!fields.empty() && !fields.front().member.is_named()) {
    tuple_fields_pat(fields, out);
  } else {
    named_fields_pat(fields, out);
  }
  return out;
}

TokenStream from_initializer(const Field& from_field, const Field* backtrace_field) {
  static constexpr auto kSomeSource = QUARVEL_TEMPLATE("::core::option::Option::Some ( source )");
  static constexpr auto kSource = QUARVEL_TEMPLATE("source");
  static constexpr auto kSomeBacktrace =
      QUARVEL_TEMPLATE("#backtrace_member : ::core::option::Option::Some ( std::backtrace::Backtrace::capture ( ) ) ,");
  static constexpr auto kFromBacktrace =
      QUARVEL_TEMPLATE("#backtrace_member : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) ,");
  static constexpr auto kBody = QUARVEL_TEMPLATE("{ #from_field_member : #source_value , #backtrace_init }");

  TokenStream source_value;
  if (field_is_option(from_field)) {
    quote(source_value, kSomeSource, Span::call_site());
  } else {
    quote(source_value, kSource, Span::call_site());
  }
  TokenStream backtrace_init;
  if (backtrace_field) {
    TokenStream backtrace_member = member_tokens(backtrace_field->member);
    if (field_is_option(*backtrace_field)) {
      quote(backtrace_init, kSomeBacktrace, Span::call_site(), {{"backtrace_member", backtrace_member}});
    } else {
      quote(backtrace_init, kFromBacktrace, Span::call_site(), {{"backtrace_member", backtrace_member}});
    }
  }
  TokenStream from_field_member = member_tokens(from_field.member);
  TokenStream out;
  quote(out, kBody, Span::call_site(),
        {{"from_field_member", from_field_member}, {"source_value", source_value}, {"backtrace_init", backtrace_init}});
  return out;
}

void insert_self_bounds(InferredBounds& error_bounds) {
  TokenStream self_type;
  self_type.ident("Self", Span::call_site());
  error_bounds.insert(self_type, trait_tokens(Trait::Debug));
  error_bounds.insert(self_type, trait_tokens(Trait::Display));
}

}  // namespace quarvel
