
#include "containers.h"
#include "expand.h"
#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

namespace {
// The parts of an enum's impls, in a namespace of their own: the struct's
// generator has parts of the same names, and a unity build joins the two.
namespace enum_parts {

// About the number of output tokens of an enum, and of each of its variants.
constexpr size_t kOutputTokensPerEnum = 192;
constexpr size_t kOutputTokensPerVariant = 96;

// What every impl and arm of one enum shares. Every arm and `From` body
// starts with the path `#type_ident :: #variant_ident`.
struct EnumItem {
  const Enum& input;
  const SplitGenerics& split;
  // `request`, the parameter of `provide`, which its arms hand on.
  Ident request;
};

// --- source ---------------------------------------------------------------

// The arm's binding and its use carry the span of the call they start, so
// that they resolve to each other also when that span comes from a macro's
// invocation, and the whole call keeps the user's span: a field that is no
// error is reported there and nowhere else.

// The call is spanned at `transparent`, where a non-error field is reported.
void transparent_call(const Variant& variant, TokenStream& out) {
  static constexpr auto kCall = QUARVEL_TEMPLATE("::core::error::Error::source ( #binding . as_dyn_error ( ) )");
  const Span span = variant.attrs.transparent->keyword_span;
  quote(out, kCall, span, {{"binding", Ident{"transparent", span}}});
}

// `source.as_dyn_error()`, with `.as_ref()?` (at the member) for an Option.
void source_as_dyn(const Field& source, TokenStream& out) {
  static constexpr auto kAsRef = QUARVEL_TEMPLATE(". as_ref ( ) ?");
  static constexpr auto kAsDyn = QUARVEL_TEMPLATE(". as_dyn_error ( )");
  out.ident("source", source.source_span());
  if (field_is_option(source)) quote(out, kAsRef, member_span(source.member));
  quote(out, kAsDyn, source.source_span());
}

void source_arms(const EnumItem& item, TokenStream& out) {
  static constexpr auto kTransparentArm =
      QUARVEL_TEMPLATE("#type_ident :: #variant_ident { #member : #binding } => #transparent_call ,");
  static constexpr auto kSourceArm = QUARVEL_TEMPLATE(
      "#type_ident :: #variant_ident { #member : #binding , .. } => "
      "  ::core::option::Option::Some ( #source_as_dyn ) ,");
  static constexpr auto kNoSourceArm =
      QUARVEL_TEMPLATE("#type_ident :: #variant_ident { .. } => ::core::option::Option::None ,");
  for (const Variant& variant : item.input.variants) {
    const bool transparent = variant.attrs.transparent && !variant.fields.empty();
    const Field* source = transparent ? &variant.fields.front() : variant.source_field();
    if (!source) {
      quote(out, kNoSourceArm, Span::call_site(), {{"type_ident", item.input.ident}, {"variant_ident", variant.ident}});
      continue;
    }
    quote(out, transparent ? kTransparentArm : kSourceArm, Span::call_site(),
          {{"type_ident", item.input.ident},
           {"variant_ident", variant.ident},
           {"member", source->member},
           {"binding", transparent ? Ident{"transparent", variant.attrs.transparent->keyword_span}
                                   : Ident{"source", source->source_span()}},
           {"transparent_call", transparent_call, variant},
           {"source_as_dyn", source_as_dyn, *source}});
  }
}

void source_fn(const EnumItem& item, TokenStream& out) {
  static constexpr auto kSourceFn = QUARVEL_TEMPLATE(
      "fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > { "
      "  use quarvel::__private::AsDynError as _ ; "
      "  use quarvel::__private::NotAnError as _ ; "
      "  #[allow(deprecated, non_shorthand_field_patterns)] "
      "  match self { "
      "    #source_arms "
      "  } "
      "}");
  if (!item.input.has_source()) return;
  quote(out, kSourceFn, Span::call_site(), {{"source_arms", source_arms, item}});
}

// --- provide --------------------------------------------------------------

// What a `provide` arm works with: the variant's backtrace field and its
// source field, if any, bound as `backtrace` and `source`.
struct ProvideArm {
  const Field& backtrace;
  const Field* source;
  const Ident& request;
  Span forward_span;  // of the request's hand-over to `source`
};

// Hands the request on to the arm's `source` binding; every token but the
// binding and `request` carries the arm's forward span.
void forward_to_source(const ProvideArm& arm, TokenStream& out) {
  static constexpr auto kForwardOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( source ) = #bound_source { "
      "  source . quarvel_provide ( #request ) ; "
      "}");
  static constexpr auto kForward = QUARVEL_TEMPLATE("#bound_source . quarvel_provide ( #request ) ;");
  quote(out, field_is_option(*arm.source) ? kForwardOption : kForward, arm.forward_span,
        {{"bound_source", Ident{"source", Span::call_site()}}, {"request", arm.request}});
}

// Offers the arm's `backtrace` binding.
void provide_own_backtrace(const ProvideArm& arm, TokenStream& out) {
  static constexpr auto kProvideOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( backtrace ) = backtrace { "
      "  #request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; "
      "}");
  static constexpr auto kProvide =
      QUARVEL_TEMPLATE("#request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ;");
  quote(out, field_is_option(arm.backtrace) ? kProvideOption : kProvide, Span::call_site(), {{"request", arm.request}});
}

void provide_arms(const EnumItem& item, TokenStream& out) {
  static constexpr auto kNoBacktrace = QUARVEL_TEMPLATE("#type_ident :: #variant_ident { .. } => { }");
  static constexpr auto kBoth = QUARVEL_TEMPLATE(
      "#type_ident :: #variant_ident { #backtrace_member : backtrace , #source_member : source , .. } => { "
      "  use quarvel::__private::QuarvelProvide as _ ; "
      "  #forward_to_source "
      "  #provide_own_backtrace "
      "}");
  static constexpr auto kSourceIsBacktrace = QUARVEL_TEMPLATE(
      "#type_ident :: #variant_ident { #backtrace_member : source , .. } => { "
      "  use quarvel::__private::QuarvelProvide as _ ; "
      "  #forward_to_source "
      "}");
  static constexpr auto kOwnBacktrace = QUARVEL_TEMPLATE(
      "#type_ident :: #variant_ident { #backtrace_member : backtrace , .. } => { "
      "  #provide_own_backtrace "
      "}");
  for (const Variant& variant : item.input.variants) {
    const Field* backtrace = variant.backtrace_field();
    if (!backtrace) {
      quote(out, kNoBacktrace, Span::call_site(), {{"type_ident", item.input.ident}, {"variant_ident", variant.ident}});
      continue;
    }
    const Field* source = variant.source_field();
    // The same field in both roles is bound once: binding it twice, once for
    // each role, would not compile.
    const bool source_is_backtrace = source && source->member == backtrace->member;
    const bool both = source && !source_is_backtrace && !backtrace->attrs.backtrace;
    const ProvideArm arm{*backtrace, source, item.request,
                         source_is_backtrace ? member_span(backtrace->member)
                         : both              ? member_span(source->member)
                                             : Span::call_site()};
    const Template& arm_template = source_is_backtrace ? kSourceIsBacktrace : both ? kBoth : kOwnBacktrace;
    quote(out, arm_template, Span::call_site(),
          {{"type_ident", item.input.ident},
           {"variant_ident", variant.ident},
           {"backtrace_member", backtrace->member},
           {"source_member", both ? source->member : backtrace->member},
           {"forward_to_source", forward_to_source, arm},
           {"provide_own_backtrace", provide_own_backtrace, arm}});
  }
}

// `provide` is unstable: the method is written inside the support crate's
// `provide_fn!`, which keeps it where the compiler offers `provide` and drops
// it elsewhere. The tokens pass through with their spans.
void provide_fn(const EnumItem& item, TokenStream& out) {
  static constexpr auto kProvideFn = QUARVEL_TEMPLATE(
      "quarvel::__private::provide_fn! { "
      "  fn provide < '_request > ( & '_request self , #request : & mut ::core::error::Request < '_request > ) { "
      "    #[allow(deprecated)] "
      "    match self { "
      "      #provide_arms "
      "    } "
      "  } "
      "}");
  if (!item.input.has_backtrace()) return;
  quote(out, kProvideFn, Span::call_site(), {{"request", item.request}, {"provide_arms", provide_arms, item}});
}

// --- Display --------------------------------------------------------------

// The name under which `fields_pat` binds the first field: its own name, or `_0`.
void first_binding(const Variant& variant, TokenStream& out) {
  if (!variant.fields.empty()) binding_of(variant.fields.front().member, out);
}

// The bounds that a variant's display arm needs on generic field types: those
// its format string asks for, or `Display` of the first field it forwards to.
void insert_display_bounds(const Variant& variant, InferredBounds& display_bounds) {
  if (!variant.attrs.display) return insert_display_bound(variant.fields, 0, Trait::Display, display_bounds);
  for (const uint32_t use : variant.attrs.display->bound_uses) {
    insert_display_bound(variant.fields, use_position(use), use_trait(use), display_bounds);
  }
}

// The variant's message, or the first field's own `Display`.
void display_body(const Variant& variant, TokenStream& out) {
  static constexpr auto kForward = QUARVEL_TEMPLATE("::core::fmt::Display::fmt ( #first_binding , __formatter )");
  if (variant.attrs.display) return display_to_tokens(*variant.attrs.display, out);
  quote(out, kForward, Span::call_site(), {{"first_binding", first_binding, variant}});
}

void display_arms(const EnumItem& item, TokenStream& out) {
  static constexpr auto kArm = QUARVEL_TEMPLATE("#type_ident :: #variant_ident #fields_pattern => #display_body ,");
  for (const Variant& variant : item.input.variants) {
    quote(out, kArm, Span::call_site(),
          {{"type_ident", item.input.ident},
           {"variant_ident", variant.ident},
           {"fields_pattern", fields_pat, variant.fields},
           {"display_body", display_body, variant}});
  }
}

void as_display_import(const EnumItem& item, TokenStream& out) {
  bool uses_as_display = false;
  for (const Variant& variant : item.input.variants) {
    uses_as_display = uses_as_display || (variant.attrs.display && variant.attrs.display->uses_as_display);
  }
  use_as_display(uses_as_display, out);
}

// `match *self {}` for an enum without variants.
void deref_star(const EnumItem& item, TokenStream& out) {
  if (item.input.variants.empty()) out.punct('*', Spacing::Alone, Span::call_site());
}

void display_impl(const EnumItem& item, TokenStream& out) {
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
  if (!input.has_display()) return;
  InferredBounds display_bounds;
  for (const Variant& variant : input.variants) insert_display_bounds(variant, display_bounds);
  const TokenStream display_where = display_bounds.augment_where_clause(input.tokens(), *input.generics);
  quote(out, kDisplayImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.input.ident},
         {"type_args", item.split.type_args},
         {"display_where", display_where},
         {"as_display_import", as_display_import, item},
         {"deref_star", deref_star, item},
         {"display_arms", display_arms, item}});
}

// --- From -----------------------------------------------------------------

// The `From` impl of one variant, when it has a `#[from]` field.
void variant_from_impl(const SplitGenerics& split, const Enum& input, const Variant& variant, TokenStream& out) {
  const Field* from = variant.from_field();
  if (from) from_impl({split, input.ident, &variant.ident, *from, variant.distinct_backtrace_field()}, out);
}

void from_impls(const EnumItem& item, TokenStream& out) {
  for (const Variant& variant : item.input.variants) variant_from_impl(item.split, item.input, variant, out);
}

}  // namespace enum_parts
}  // namespace

void enum_from_impls(const Enum& input, const Vector<uint32_t>& variants, TokenStream& out) {
  const SplitGenerics split = split_for_impl(input.tokens(), *input.generics);
  for (const uint32_t index : variants) enum_parts::variant_from_impl(split, input, input.variants[index], out);
}

TokenStream impl_enum(const Enum& input) {
  static constexpr auto kOutput = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::error::Error for #type_ident #type_args #error_where { "
      "  #source_fn "
      "  #provide_fn "
      "} "
      "#display_impl "
      "#from_impls");
  const SplitGenerics split = split_for_impl(input.tokens(), *input.generics);
  const enum_parts::EnumItem item{input, split, Ident{"request", Span::call_site()}};
  InferredBounds error_bounds;
  if (input.has_source()) {
    for (const Variant& variant : input.variants) insert_source_bound(variant.attrs, variant.fields, error_bounds);
  }
  if (has_type_params(*input.generics)) insert_self_bounds(error_bounds);
  const TokenStream error_where = error_bounds.augment_where_clause(input.tokens(), *input.generics);
  TokenStream out;
  // Room for what the impls usually take, so the stream is not moved while it grows.
  out.reserve(enum_parts::kOutputTokensPerEnum + enum_parts::kOutputTokensPerVariant * input.variants.size());
  quote(out, kOutput, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.input.ident},
         {"type_args", item.split.type_args},
         {"error_where", error_where},
         {"source_fn", enum_parts::source_fn, item},
         {"provide_fn", enum_parts::provide_fn, item},
         {"display_impl", enum_parts::display_impl, item},
         {"from_impls", enum_parts::from_impls, item}});
  return out;
}

}  // namespace quarvel
