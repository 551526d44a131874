#include <set>
#include <string>
#include <utility>

#include "expand.h"
#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

namespace {

using DisplayUses = std::set<std::pair<uint32_t, Trait>>;

// What every impl and arm of one enum shares.
struct EnumItem {
  const Enum& input;
  SplitGenerics split;
  TokenStream type_ident;
};

// `E :: V`, the path that starts every arm and `From` body.
TokenStream variant_path(const EnumItem& item, const Variant& variant) {
  static constexpr auto kPath = QUARVEL_TEMPLATE("#type_ident :: #variant_ident");
  TokenStream variant_ident = ident_tokens(variant.ident);
  TokenStream out;
  quote(out, kPath, Span::call_site(), {{"type_ident", item.type_ident}, {"variant_ident", variant_ident}});
  return out;
}

// --- source ---------------------------------------------------------------

TokenStream transparent_source_arm(const EnumItem& item, const Variant& variant, InferredBounds& error_bounds) {
  static constexpr auto kErrorBound = QUARVEL_TEMPLATE("std::error::Error");
  static constexpr auto kCall = QUARVEL_TEMPLATE("std::error::Error::source ( transparent . as_dyn_error ( ) )");
  static constexpr auto kArm = QUARVEL_TEMPLATE("#path { #member : transparent } => #transparent_call ,");
  const Field& only = variant.fields.front();
  if (only.mentions_type_param) {
    TokenStream bound;
    quote(bound, kErrorBound, Span::call_site());
    error_bounds.insert(field_type_tokens(only), bound);
  }
  TokenStream transparent_call;
  quote(transparent_call, kCall, variant.attrs.transparent->keyword_span);
  TokenStream path = variant_path(item, variant);
  TokenStream member = member_tokens(only.member);
  TokenStream out;
  quote(out, kArm, Span::call_site(), {{"path", path}, {"member", member}, {"transparent_call", transparent_call}});
  return out;
}

TokenStream source_field_arm(const EnumItem& item, const Variant& variant, const Field& source,
                             InferredBounds& error_bounds) {
  static constexpr auto kErrorStaticBound = QUARVEL_TEMPLATE("std::error::Error + 'static");
  static constexpr auto kAsRef = QUARVEL_TEMPLATE(". as_ref ( ) ?");
  static constexpr auto kAsDyn = QUARVEL_TEMPLATE(". as_dyn_error ( )");
  static constexpr auto kArm =
      QUARVEL_TEMPLATE("#path { #source_member : source , .. } => ::core::option::Option::Some ( #source_as_dyn ) ,");
  if (source.mentions_type_param) {
    TokenStream bound;
    quote(bound, kErrorStaticBound, Span::call_site());
    error_bounds.insert(unoptional_type(*source.tokens, *source.ty), bound);
  }
  TokenStream source_as_dyn;
  source_as_dyn.ident("source", Span::call_site());
  if (field_is_option(source)) quote(source_as_dyn, kAsRef, member_span(source.member));
  quote(source_as_dyn, kAsDyn, source.source_span());
  TokenStream path = variant_path(item, variant);
  TokenStream source_member = member_tokens(source.member);
  TokenStream out;
  quote(out, kArm, Span::call_site(),
        {{"path", path}, {"source_member", source_member}, {"source_as_dyn", source_as_dyn}});
  return out;
}

TokenStream no_source_arm(const EnumItem& item, const Variant& variant) {
  static constexpr auto kArm = QUARVEL_TEMPLATE("#path { .. } => ::core::option::Option::None ,");
  TokenStream path = variant_path(item, variant);
  TokenStream out;
  quote(out, kArm, Span::call_site(), {{"path", path}});
  return out;
}

TokenStream source_arm(const EnumItem& item, const Variant& variant, InferredBounds& error_bounds) {
  if (variant.attrs.transparent && !variant.fields.empty()) {
    return transparent_source_arm(item, variant, error_bounds);
  }
  if (const Field* source = variant.source_field()) return source_field_arm(item, variant, *source, error_bounds);
  return no_source_arm(item, variant);
}

TokenStream source_fn(const EnumItem& item, InferredBounds& error_bounds) {
  static constexpr auto kSourceFn = QUARVEL_TEMPLATE(
      "fn source ( & self ) -> ::core::option::Option < & ( dyn std::error::Error + 'static ) > { "
      "  use quarvel::__private::AsDynError as _ ; "
      "  #[allow(deprecated)] "
      "  match self { "
      "    #source_arms "
      "  } "
      "}");
  TokenStream source_arms;
  for (const Variant& variant : item.input.variants) source_arms.append(source_arm(item, variant, error_bounds));
  TokenStream out;
  quote(out, kSourceFn, Span::call_site(), {{"source_arms", source_arms}});
  return out;
}

// --- provide --------------------------------------------------------------

// Hands the request on to the arm's `source` binding; every token but the
// binding and `request` carries `span`.
TokenStream forward_to_source(const Field& source, Span span, const TokenStream& request) {
  static constexpr auto kForwardOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( source ) = #bound_source { "
      "  source . quarvel_provide ( #request ) ; "
      "}");
  static constexpr auto kForward = QUARVEL_TEMPLATE("#bound_source . quarvel_provide ( #request ) ;");
  TokenStream bound_source;
  bound_source.ident("source", Span::call_site());
  TokenStream out;
  if (field_is_option(source)) {
    quote(out, kForwardOption, span, {{"bound_source", bound_source}, {"request", request}});
  } else {
    quote(out, kForward, span, {{"bound_source", bound_source}, {"request", request}});
  }
  return out;
}

// Offers the arm's `backtrace` binding.
TokenStream provide_bound_backtrace(const Field& backtrace, const TokenStream& request) {
  static constexpr auto kProvideOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( backtrace ) = backtrace { "
      "  #request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; "
      "}");
  static constexpr auto kProvide =
      QUARVEL_TEMPLATE("#request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ;");
  TokenStream out;
  if (field_is_option(backtrace)) {
    quote(out, kProvideOption, Span::call_site(), {{"request", request}});
  } else {
    quote(out, kProvide, Span::call_site(), {{"request", request}});
  }
  return out;
}

TokenStream provide_arm(const EnumItem& item, const Variant& variant, const TokenStream& request) {
  static constexpr auto kNoBacktrace = QUARVEL_TEMPLATE("#path { .. } => { }");
  static constexpr auto kBoth = QUARVEL_TEMPLATE(
      "#path { #backtrace_member : backtrace , #source_member : source , .. } => { "
      "  use quarvel::__private::QuarvelProvide as _ ; "
      "  #forward_to_source "
      "  #provide_own_backtrace "
      "}");
  static constexpr auto kSourceIsBacktrace = QUARVEL_TEMPLATE(
      "#path { #backtrace_member : source , .. } => { "
      "  use quarvel::__private::QuarvelProvide as _ ; "
      "  #forward_to_source "
      "}");
  static constexpr auto kOwnBacktrace = QUARVEL_TEMPLATE(
      "#path { #backtrace_member : backtrace , .. } => { "
      "  #provide_own_backtrace "
      "}");
  TokenStream path = variant_path(item, variant);
  TokenStream out;
  const Field* backtrace = variant.backtrace_field();
  if (!backtrace) {
    quote(out, kNoBacktrace, Span::call_site(), {{"path", path}});
    return out;
  }
  const Field* source = variant.source_field();
  TokenStream backtrace_member = member_tokens(backtrace->member);
  if (source && !backtrace->attrs.backtrace) {
    TokenStream source_member = member_tokens(source->member);
    TokenStream forward = forward_to_source(*source, member_span(source->member), request);
    TokenStream own = provide_bound_backtrace(*backtrace, request);
    quote(out, kBoth, Span::call_site(),
          {{"path", path},
           {"backtrace_member", backtrace_member},
           {"source_member", source_member},
           {"forward_to_source", forward},
           {"provide_own_backtrace", own}});
  } else if (source && source->member == backtrace->member) {
    TokenStream forward = forward_to_source(*source, member_span(backtrace->member), request);
    quote(out, kSourceIsBacktrace, Span::call_site(),
          {{"path", path}, {"backtrace_member", backtrace_member}, {"forward_to_source", forward}});
  } else {
    TokenStream own = provide_bound_backtrace(*backtrace, request);
    quote(out, kOwnBacktrace, Span::call_site(),
          {{"path", path}, {"backtrace_member", backtrace_member}, {"provide_own_backtrace", own}});
  }
  return out;
}

TokenStream provide_fn(const EnumItem& item) {
  static constexpr auto kProvideFn = QUARVEL_TEMPLATE(
      "fn provide < '_request > ( & '_request self , #request : & mut std::error::Request < '_request > ) { "
      "  #[allow(deprecated)] "
      "  match self { "
      "    #provide_arms "
      "  } "
      "}");
  TokenStream request;
  request.ident("request", Span::call_site());
  TokenStream provide_arms;
  for (const Variant& variant : item.input.variants) provide_arms.append(provide_arm(item, variant, request));
  TokenStream out;
  quote(out, kProvideFn, Span::call_site(), {{"request", request}, {"provide_arms", provide_arms}});
  return out;
}

// --- Display --------------------------------------------------------------

// The name under which `fields_pat` binds the first field: its own name, or `_0`.
TokenStream first_binding(const Variant& variant) {
  TokenStream out;
  if (variant.fields.empty()) return out;
  const Member& member = variant.fields.front().member;
  if (member.is_named()) {
    out.push(member.ident);
  } else {
    out.ident("_" + std::to_string(member.index), member_span(member));
  }
  return out;
}

void insert_display_bounds(const Variant& variant, const DisplayUses& display_uses, InferredBounds& display_bounds) {
  for (const auto& [index, trait] : display_uses) {
    if (index >= variant.fields.size()) continue;
    const Field& field = variant.fields[index];
    if (field.mentions_type_param) display_bounds.insert(field_type_tokens(field), trait_tokens(trait));
  }
}

TokenStream display_arm(const EnumItem& item, const Variant& variant, InferredBounds& display_bounds) {
  static constexpr auto kForward = QUARVEL_TEMPLATE("::core::fmt::Display::fmt ( #first_binding , __formatter )");
  static constexpr auto kArm = QUARVEL_TEMPLATE("#path #fields_pattern => #display_body ,");
  TokenStream display_body;
  DisplayUses display_uses;
  if (variant.attrs.display) {
    display_to_tokens(*variant.attrs.display, display_body);
    display_uses = variant.attrs.display->bound_uses;
  } else {
    TokenStream binding = first_binding(variant);
    quote(display_body, kForward, Span::call_site(), {{"first_binding", binding}});
    display_uses.insert({0, Trait::Display});
  }
  insert_display_bounds(variant, display_uses, display_bounds);
  TokenStream path = variant_path(item, variant);
  TokenStream fields_pattern = fields_pat(variant.fields);
  TokenStream out;
  quote(out, kArm, Span::call_site(),
        {{"path", path}, {"fields_pattern", fields_pattern}, {"display_body", display_body}});
  return out;
}

bool any_uses_as_display(const Enum& input) {
  for (const Variant& variant : input.variants) {
    if (variant.attrs.display && variant.attrs.display->uses_as_display) return true;
  }
  return false;
}

TokenStream display_impl(const EnumItem& item) {
  static constexpr auto kDisplayImpl = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::fmt::Display for #type_ident #type_args #display_where { "
      "  fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result { "
      "    #as_display_import "
      "    #[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
      "    match #deref_star self { "
      "      #display_arms "
      "    } "
      "  } "
      "}");
  const Enum& input = item.input;
  InferredBounds display_bounds;
  TokenStream display_arms;
  for (const Variant& variant : input.variants) display_arms.append(display_arm(item, variant, display_bounds));
  TokenStream display_where = display_bounds.augment_where_clause(input.tokens(), *input.generics);
  TokenStream as_display_import = use_as_display(any_uses_as_display(input));
  TokenStream deref_star;
  if (input.variants.empty()) deref_star.punct('*', Spacing::Alone, Span::call_site());
  TokenStream out;
  quote(out, kDisplayImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"display_where", display_where},
         {"as_display_import", as_display_import},
         {"deref_star", deref_star},
         {"display_arms", display_arms}});
  return out;
}

// --- From -----------------------------------------------------------------

TokenStream from_impl(const EnumItem& item, const Variant& variant, const Field& from) {
  static constexpr auto kFromImpl = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::convert::From < #from_type > for #type_ident #type_args #own_where { "
      "  #[allow(deprecated)] "
      "  fn from ( source : #from_type ) -> Self { "
      "    #path #from_body "
      "  } "
      "}");
  TokenStream from_type = unoptional_type(*from.tokens, *from.ty);
  TokenStream path = variant_path(item, variant);
  TokenStream from_body = from_initializer(from, variant.distinct_backtrace_field());
  TokenStream out;
  quote(out, kFromImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"from_type", from_type},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"own_where", item.split.own_where},
         {"path", path},
         {"from_body", from_body}});
  return out;
}

TokenStream from_impls(const EnumItem& item) {
  TokenStream out;
  for (const Variant& variant : item.input.variants) {
    if (const Field* from = variant.from_field()) out.append(from_impl(item, variant, *from));
  }
  return out;
}

}  // namespace

TokenStream impl_enum(const Enum& input) {
  static constexpr auto kOutput = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params std::error::Error for #type_ident #type_args #error_where { "
      "  #source_fn "
      "  #provide_fn "
      "} "
      "#display_impl "
      "#from_impls");
  EnumItem item{input, split_for_impl(input.tokens(), *input.generics), ident_tokens(input.ident)};
  InferredBounds error_bounds;
  TokenStream source = input.has_source() ? source_fn(item, error_bounds) : TokenStream();
  TokenStream provide = input.has_backtrace() ? provide_fn(item) : TokenStream();
  TokenStream display = input.has_display() ? display_impl(item) : TokenStream();
  TokenStream froms = from_impls(item);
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
         {"from_impls", froms}});
  return out;
}

}  // namespace quarvel
