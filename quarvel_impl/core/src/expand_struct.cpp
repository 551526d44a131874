#include <set>
#include <utility>

#include "expand.h"
#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

namespace {

using DisplayUses = std::set<std::pair<uint32_t, Trait>>;

// What every impl of one struct shares.
struct StructItem {
  const Struct& input;
  SplitGenerics split;
  TokenStream type_ident;
};

// `std::error::Error::source(self.0.as_dyn_error())`, spanned at `transparent`
// so that a non-error field is reported there.
TokenStream transparent_source_body(const Struct& input, InferredBounds& error_bounds) {
  static constexpr auto kBody = QUARVEL_TEMPLATE("std::error::Error::source ( self . #member . as_dyn_error ( ) )");
  const Field& only = input.fields.front();
  if (only.mentions_type_param) {
    TokenStream bound;
    static constexpr auto kErrorBound = QUARVEL_TEMPLATE("std::error::Error");
    quote(bound, kErrorBound, Span::call_site());
    error_bounds.insert(field_type_tokens(only), bound);
  }
  TokenStream member = member_tokens(only.member);
  TokenStream out;
  quote(out, kBody, input.attrs.transparent->keyword_span, {{"member", member}});
  return out;
}

// `::core::option::Option::Some(self.source.as_dyn_error())`.
TokenStream source_field_body(const Field& source, InferredBounds& error_bounds) {
  static constexpr auto kErrorStaticBound = QUARVEL_TEMPLATE("std::error::Error + 'static");
  static constexpr auto kAsRef = QUARVEL_TEMPLATE(". as_ref ( ) ?");
  static constexpr auto kAsDyn = QUARVEL_TEMPLATE("self . #member #as_ref_part . as_dyn_error ( )");
  static constexpr auto kSome = QUARVEL_TEMPLATE("::core::option::Option::Some ( #source_as_dyn )");
  if (source.mentions_type_param) {
    TokenStream bound;
    quote(bound, kErrorStaticBound, Span::call_site());
    error_bounds.insert(unoptional_type(*source.tokens, *source.ty), bound);
  }
  TokenStream as_ref_part;
  if (field_is_option(source)) quote(as_ref_part, kAsRef, member_span(source.member));
  TokenStream member = member_tokens(source.member);
  TokenStream source_as_dyn;
  quote(source_as_dyn, kAsDyn, source.source_span(), {{"member", member}, {"as_ref_part", as_ref_part}});
  TokenStream out;
  quote(out, kSome, Span::call_site(), {{"source_as_dyn", source_as_dyn}});
  return out;
}

TokenStream source_fn(const Struct& input, InferredBounds& error_bounds) {
  static constexpr auto kSourceFn = QUARVEL_TEMPLATE(
      "fn source ( & self ) -> ::core::option::Option < & ( dyn std::error::Error + 'static ) > { "
      "  use quarvel::__private::AsDynError as _ ; "
      "  #source_expr "
      "}");
  TokenStream source_expr;
  if (input.attrs.transparent && !input.fields.empty()) {
    source_expr = transparent_source_body(input, error_bounds);
  } else if (const Field* source = input.source_field()) {
    source_expr = source_field_body(*source, error_bounds);
  } else {
    return TokenStream();
  }
  TokenStream out;
  quote(out, kSourceFn, Span::call_site(), {{"source_expr", source_expr}});
  return out;
}

// Hands the request on to the source field.
TokenStream forward_to_source(const Field& source, const TokenStream& request) {
  static constexpr auto kForwardOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( source ) = & self . #source_member { "
      "  source . quarvel_provide ( #request ) ; "
      "}");
  static constexpr auto kForward = QUARVEL_TEMPLATE("self . #source_member . quarvel_provide ( #request ) ;");
  TokenStream source_member = member_tokens(source.member);
  Span span = member_span(source.member);
  TokenStream out;
  if (field_is_option(source)) {
    quote(out, kForwardOption, span, {{"source_member", source_member}, {"request", request}});
  } else {
    quote(out, kForward, span, {{"source_member", source_member}, {"request", request}});
  }
  return out;
}

// Offers the struct's own backtrace.
TokenStream provide_own_backtrace(const Field& backtrace, const TokenStream& request) {
  static constexpr auto kProvideOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( backtrace ) = & self . #backtrace_member { "
      "  #request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; "
      "}");
  static constexpr auto kProvide =
      QUARVEL_TEMPLATE("#request . provide_ref :: < std::backtrace::Backtrace > ( & self . #backtrace_member ) ;");
  TokenStream backtrace_member = member_tokens(backtrace.member);
  TokenStream out;
  if (field_is_option(backtrace)) {
    quote(out, kProvideOption, Span::call_site(), {{"backtrace_member", backtrace_member}, {"request", request}});
  } else {
    quote(out, kProvide, Span::call_site(), {{"backtrace_member", backtrace_member}, {"request", request}});
  }
  return out;
}

TokenStream provide_fn(const Struct& input) {
  static constexpr auto kProvideFn = QUARVEL_TEMPLATE(
      "fn provide < '_request > ( & '_request self , #request : & mut std::error::Request < '_request > ) { "
      "  #provide_stmts "
      "}");
  static constexpr auto kUseProvide = QUARVEL_TEMPLATE("use quarvel::__private::QuarvelProvide as _ ;");
  const Field* backtrace = input.backtrace_field();
  if (!backtrace) return TokenStream();
  TokenStream request;
  request.ident("request", Span::call_site());

  TokenStream provide_stmts;
  if (const Field* source = input.source_field()) {
    quote(provide_stmts, kUseProvide, Span::call_site());
    provide_stmts.append(forward_to_source(*source, request));
    if (!(source->member == backtrace->member)) provide_stmts.append(provide_own_backtrace(*backtrace, request));
  } else {
    provide_stmts.append(provide_own_backtrace(*backtrace, request));
  }
  TokenStream out;
  quote(out, kProvideFn, Span::call_site(), {{"request", request}, {"provide_stmts", provide_stmts}});
  return out;
}

// `::core::fmt::Display::fmt(&self.0, __formatter)`.
TokenStream transparent_fmt_body(const Struct& input) {
  static constexpr auto kBody = QUARVEL_TEMPLATE("::core::fmt::Display::fmt ( & self . #member , __formatter )");
  TokenStream member = member_tokens(input.fields.front().member);
  TokenStream out;
  quote(out, kBody, Span::call_site(), {{"member", member}});
  return out;
}

// Binds every field, then writes the message.
TokenStream display_attr_fmt_body(const Struct& input, const Display& display) {
  static constexpr auto kBody = QUARVEL_TEMPLATE(
      "#as_display_import "
      "#[allow(unused_variables, deprecated)] "
      "let Self #fields_pattern = self ; "
      "#write_call");
  TokenStream as_display_import = use_as_display(display.uses_as_display);
  TokenStream fields_pattern = fields_pat(input.fields);
  TokenStream write_call;
  display_to_tokens(display, write_call);
  TokenStream out;
  quote(out, kBody, Span::call_site(),
        {{"as_display_import", as_display_import}, {"fields_pattern", fields_pattern}, {"write_call", write_call}});
  return out;
}

TokenStream display_where(const Struct& input, const DisplayUses& display_uses) {
  InferredBounds display_bounds;
  for (const auto& [index, trait] : display_uses) {
    if (index >= input.fields.size()) continue;
    const Field& field = input.fields[index];
    if (field.mentions_type_param) display_bounds.insert(field_type_tokens(field), trait_tokens(trait));
  }
  return display_bounds.augment_where_clause(input.tokens(), *input.generics);
}

TokenStream display_impl(const StructItem& item) {
  static constexpr auto kDisplayImpl = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::fmt::Display for #type_ident #type_args #display_where { "
      "  #[allow(clippy::used_underscore_binding)] "
      "  fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result { "
      "    #fmt_body "
      "  } "
      "}");
  const Struct& input = item.input;
  TokenStream fmt_body;
  DisplayUses display_uses;
  if (input.attrs.transparent && !input.fields.empty()) {
    display_uses.insert({0, Trait::Display});
    fmt_body = transparent_fmt_body(input);
  } else if (input.attrs.display) {
    display_uses = input.attrs.display->bound_uses;
    fmt_body = display_attr_fmt_body(input, *input.attrs.display);
  } else {
    return TokenStream();
  }
  TokenStream where = display_where(input, display_uses);
  TokenStream out;
  quote(out, kDisplayImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"display_where", where},
         {"fmt_body", fmt_body}});
  return out;
}

TokenStream from_impl(const StructItem& item) {
  static constexpr auto kFromImpl = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::convert::From < #from_type > for #type_ident #type_args #own_where { "
      "  #[allow(deprecated)] "
      "  fn from ( source : #from_type ) -> Self { "
      "    #type_ident #from_body "
      "  } "
      "}");
  const Field* from = item.input.from_field();
  if (!from) return TokenStream();
  TokenStream from_type = unoptional_type(*from->tokens, *from->ty);
  TokenStream from_body = from_initializer(*from, item.input.distinct_backtrace_field());
  TokenStream out;
  quote(out, kFromImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"from_type", from_type},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"own_where", item.split.own_where},
         {"from_body", from_body}});
  return out;
}

}  // namespace

TokenStream impl_struct(const Struct& input) {
  static constexpr auto kOutput = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params std::error::Error for #type_ident #type_args #error_where { "
      "  #source_fn "
      "  #provide_fn "
      "} "
      "#display_impl "
      "#from_impl");
  StructItem item{input, split_for_impl(input.tokens(), *input.generics), ident_tokens(input.ident)};
  InferredBounds error_bounds;
  TokenStream source = source_fn(input, error_bounds);
  TokenStream provide = provide_fn(input);
  TokenStream display = display_impl(item);
  TokenStream from = from_impl(item);
  if (has_type_params(*input.generics)) insert_self_bounds(error_bounds);
  TokenStream error_where = error_bounds.augment_where_clause(input.tokens(), *input.generics);

  TokenStream out;
  quote(out, kOutput, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"error_where", error_where},
         {"source_fn", source},
         {"provide_fn", provide},
         {"display_impl", display},
         {"from_impl", from}});
  return out;
}

}  // namespace quarvel
