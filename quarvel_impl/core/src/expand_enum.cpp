#include <string>

#include "expand.h"
#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

namespace {

// About the number of output tokens of an enum, and of each of its variants.
constexpr size_t kOutputTokensPerEnum = 192;
constexpr size_t kOutputTokensPerVariant = 96;

// What every impl and arm of one enum shares.
struct EnumItem {
  const Enum& input;
  SplitGenerics split;
  const Token& type_ident;
};

// `E :: V`, the path that starts every arm and `From` body.
auto variant_path(const EnumItem& item, const Variant& variant) {
  return [&item, &variant](TokenStream& out) {
    static constexpr auto kPath = QUARVEL_TEMPLATE("#type_ident :: #variant_ident");
    quote(out, kPath, Span::call_site(), {{"type_ident", item.type_ident}, {"variant_ident", variant.ident}});
  };
}

// --- source ---------------------------------------------------------------

// The arm's binding and its use carry the span of the call they start, so
// that they resolve to each other also when that span comes from a macro's
// invocation, and the whole call keeps the user's span: a field that is no
// error is reported there and nowhere else.
auto binding_at(const char* name, Span span) {
  return [name, span](TokenStream& out) { out.ident(name, span); };
}

// The call is spanned at `transparent`, where a non-error field is reported.
void transparent_source_arm(const EnumItem& item, const Variant& variant, TokenStream& out) {
  static constexpr auto kCall = QUARVEL_TEMPLATE("::core::error::Error::source ( #binding . as_dyn_error ( ) )");
  static constexpr auto kArm = QUARVEL_TEMPLATE("#path { #member : #binding } => #transparent_call ,");
  const auto binding = binding_at("transparent", variant.attrs.transparent->keyword_span);
  const auto transparent_call = [&](TokenStream& o) {
    quote(o, kCall, variant.attrs.transparent->keyword_span, {{"binding", binding}});
  };
  quote(out, kArm, Span::call_site(),
        {{"path", variant_path(item, variant)},
         {"member", member_of(variant.fields.front().member)},
         {"binding", binding},
         {"transparent_call", transparent_call}});
}

void source_field_arm(const EnumItem& item, const Variant& variant, const Field& source, TokenStream& out) {
  static constexpr auto kAsRef = QUARVEL_TEMPLATE(". as_ref ( ) ?");
  static constexpr auto kAsDyn = QUARVEL_TEMPLATE(". as_dyn_error ( )");
  static constexpr auto kArm =
      QUARVEL_TEMPLATE("#path { #source_member : #binding , .. } => ::core::option::Option::Some ( #source_as_dyn ) ,");
  const auto binding = binding_at("source", source.source_span());
  const auto source_as_dyn = [&](TokenStream& o) {
    binding(o);
    if (field_is_option(source)) quote(o, kAsRef, member_span(source.member));
    quote(o, kAsDyn, source.source_span());
  };
  quote(out, kArm, Span::call_site(),
        {{"path", variant_path(item, variant)},
         {"source_member", member_of(source.member)},
         {"binding", binding},
         {"source_as_dyn", source_as_dyn}});
}

void no_source_arm(const EnumItem& item, const Variant& variant, TokenStream& out) {
  static constexpr auto kArm = QUARVEL_TEMPLATE("#path { .. } => ::core::option::Option::None ,");
  quote(out, kArm, Span::call_site(), {{"path", variant_path(item, variant)}});
}

void source_arm(const EnumItem& item, const Variant& variant, TokenStream& out) {
  if (variant.attrs.transparent && !variant.fields.empty()) return transparent_source_arm(item, variant, out);
  if (const Field* source = variant.source_field()) return source_field_arm(item, variant, *source, out);
  no_source_arm(item, variant, out);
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
  const auto source_arms = [&](TokenStream& o) {
    for (const Variant& variant : item.input.variants) source_arm(item, variant, o);
  };
  quote(out, kSourceFn, Span::call_site(), {{"source_arms", source_arms}});
}

// --- provide --------------------------------------------------------------

// Hands the request on to the arm's `source` binding; every token but the
// binding and `request` carries `span`.
void forward_to_source(const Field& source, Span span, const Token& request, TokenStream& out) {
  static constexpr auto kForwardOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( source ) = #bound_source { "
      "  source . quarvel_provide ( #request ) ; "
      "}");
  static constexpr auto kForward = QUARVEL_TEMPLATE("#bound_source . quarvel_provide ( #request ) ;");
  const auto bound_source = [](TokenStream& o) { o.ident("source", Span::call_site()); };
  if (field_is_option(source)) {
    quote(out, kForwardOption, span, {{"bound_source", bound_source}, {"request", request}});
  } else {
    quote(out, kForward, span, {{"bound_source", bound_source}, {"request", request}});
  }
}

// Offers the arm's `backtrace` binding.
void provide_bound_backtrace(const Field& backtrace, const Token& request, TokenStream& out) {
  static constexpr auto kProvideOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( backtrace ) = backtrace { "
      "  #request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; "
      "}");
  static constexpr auto kProvide =
      QUARVEL_TEMPLATE("#request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ;");
  if (field_is_option(backtrace)) {
    quote(out, kProvideOption, Span::call_site(), {{"request", request}});
  } else {
    quote(out, kProvide, Span::call_site(), {{"request", request}});
  }
}

void provide_arm(const EnumItem& item, const Variant& variant, const Token& request, TokenStream& out) {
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
  const auto path = variant_path(item, variant);
  const Field* backtrace = variant.backtrace_field();
  if (!backtrace) {
    quote(out, kNoBacktrace, Span::call_site(), {{"path", path}});
    return;
  }
  const Field* source = variant.source_field();
  const auto own = [&](TokenStream& o) { provide_bound_backtrace(*backtrace, request, o); };
  // The same field in both roles is bound once: binding it twice, once for
  // each role, would not compile.
  if (source && source->member == backtrace->member) {
    const auto forward = [&](TokenStream& o) {
      forward_to_source(*source, member_span(backtrace->member), request, o);
    };
    quote(out, kSourceIsBacktrace, Span::call_site(),
          {{"path", path}, {"backtrace_member", member_of(backtrace->member)}, {"forward_to_source", forward}});
  } else if (source && !backtrace->attrs.backtrace) {
    const auto forward = [&](TokenStream& o) { forward_to_source(*source, member_span(source->member), request, o); };
    quote(out, kBoth, Span::call_site(),
          {{"path", path},
           {"backtrace_member", member_of(backtrace->member)},
           {"source_member", member_of(source->member)},
           {"forward_to_source", forward},
           {"provide_own_backtrace", own}});
  } else {
    quote(out, kOwnBacktrace, Span::call_site(),
          {{"path", path}, {"backtrace_member", member_of(backtrace->member)}, {"provide_own_backtrace", own}});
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
  TokenStream request_tokens;
  request_tokens.ident("request", Span::call_site());
  const Token& request = request_tokens[0];
  const auto provide_arms = [&](TokenStream& o) {
    for (const Variant& variant : item.input.variants) provide_arm(item, variant, request, o);
  };
  quote(out, kProvideFn, Span::call_site(), {{"request", request}, {"provide_arms", provide_arms}});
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
  for (const auto& [index, trait] : variant.attrs.display->bound_uses) {
    insert_display_bound(variant.fields, index, trait, display_bounds);
  }
}

void display_arm(const EnumItem& item, const Variant& variant, TokenStream& out) {
  static constexpr auto kForward = QUARVEL_TEMPLATE("::core::fmt::Display::fmt ( #first_binding , __formatter )");
  static constexpr auto kArm = QUARVEL_TEMPLATE("#path #fields_pattern => #display_body ,");
  const auto display_body = [&](TokenStream& o) {
    if (variant.attrs.display) {
      display_to_tokens(*variant.attrs.display, o);
    } else {
      const auto binding = [&](TokenStream& b) { first_binding(variant, b); };
      quote(o, kForward, Span::call_site(), {{"first_binding", binding}});
    }
  };
  const auto fields_pattern = [&](TokenStream& o) { fields_pat(variant.fields, o); };
  quote(out, kArm, Span::call_site(),
        {{"path", variant_path(item, variant)}, {"fields_pattern", fields_pattern}, {"display_body", display_body}});
}

bool any_uses_as_display(const Enum& input) {
  for (const Variant& variant : input.variants) {
    if (variant.attrs.display && variant.attrs.display->uses_as_display) return true;
  }
  return false;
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
  InferredBounds display_bounds;
  for (const Variant& variant : input.variants) insert_display_bounds(variant, display_bounds);
  const auto display_where = [&](TokenStream& o) {
    display_bounds.augment_where_clause(input.tokens(), *input.generics, o);
  };
  const auto as_display_import = [&](TokenStream& o) { use_as_display(any_uses_as_display(input), o); };
  const auto deref_star = [&](TokenStream& o) {
    if (input.variants.empty()) o.punct('*', Spacing::Alone, Span::call_site());
  };
  const auto display_arms = [&](TokenStream& o) {
    for (const Variant& variant : input.variants) display_arm(item, variant, o);
  };
  quote(out, kDisplayImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"display_where", display_where},
         {"as_display_import", as_display_import},
         {"deref_star", deref_star},
         {"display_arms", display_arms}});
}

// --- From -----------------------------------------------------------------

void from_impl(const EnumItem& item, const Variant& variant, const Field& from, TokenStream& out) {
  static constexpr auto kFromImpl = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::convert::From < #from_type > for #type_ident #type_args #own_where { "
      "  #[allow(deprecated)] "
      "  fn from ( source : #from_type ) -> Self { "
      "    #path #from_body "
      "  } "
      "}");
  const auto from_body = [&](TokenStream& o) { from_initializer(from, variant.distinct_backtrace_field(), o); };
  quote(out, kFromImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"from_type", from_field_type(from)},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"own_where", item.split.own_where},
         {"path", variant_path(item, variant)},
         {"from_body", from_body}});
}

void from_impls(const EnumItem& item, TokenStream& out) {
  for (const Variant& variant : item.input.variants) {
    if (const Field* from = variant.from_field()) from_impl(item, variant, *from, out);
  }
}

}  // namespace

void enum_from_impls(const Enum& input, const std::vector<const Variant*>& variants, TokenStream& out) {
  const EnumItem item{input, split_for_impl(input.tokens(), *input.generics), input.ident};
  for (const Variant* variant : variants) {
    if (const Field* from = variant->from_field()) from_impl(item, *variant, *from, out);
  }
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
  const EnumItem item{input, split_for_impl(input.tokens(), *input.generics), input.ident};
  const bool has_source = input.has_source();
  InferredBounds error_bounds;
  if (has_source) {
    for (const Variant& variant : input.variants) insert_source_bound(variant.attrs, variant.fields, error_bounds);
  }
  if (has_type_params(*input.generics)) insert_self_bounds(error_bounds);

  const auto error_where = [&](TokenStream& o) {
    error_bounds.augment_where_clause(input.tokens(), *input.generics, o);
  };
  const auto source = [&](TokenStream& o) {
    if (has_source) source_fn(item, o);
  };
  const auto provide = [&](TokenStream& o) {
    if (input.has_backtrace()) provide_fn(item, o);
  };
  const auto display = [&](TokenStream& o) {
    if (input.has_display()) display_impl(item, o);
  };
  const auto froms = [&](TokenStream& o) { from_impls(item, o); };
  TokenStream out;
  // Room for what the impls usually take, so the stream is not moved while it grows.
  out.reserve(kOutputTokensPerEnum + kOutputTokensPerVariant * input.variants.size());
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
