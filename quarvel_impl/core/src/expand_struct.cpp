#include "expand.h"
#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

namespace {
// The parts of a struct's impls, in a namespace of their own: the enum's
// generator has parts of the same names, and a unity build joins the two.
namespace struct_parts {

// About the number of output tokens of a struct with every impl.
constexpr size_t kOutputTokensPerStruct = 256;

// What every impl of one struct shares.
struct StructItem {
  const Struct& input;
  const SplitGenerics& split;
  // `request`, the parameter of `provide`, which its statements hand on.
  Ident request;
};

bool is_transparent(const Struct& input) { return input.attrs.transparent && !input.fields.empty(); }

// The span of the one `self` in the `source` body, which the method's `self`
// parameter takes too: the two then resolve to each other also when the span
// comes from a macro's invocation, and the whole call keeps the user's span,
// so that a field that is no error is reported there and nowhere else.
Span source_self_span(const Struct& input, const Field* source) {
  if (input.attrs.transparent) return input.attrs.transparent->keyword_span;
  return source ? source->source_span() : Span::call_site();
}

// `self.source.as_dyn_error()` at the source's span, with `.as_ref()?` at
// its member for an Option.
void source_as_dyn(const Field& source, TokenStream& out) {
  static constexpr auto kSelfMember = QUARVEL_TEMPLATE("#self . #member");
  static constexpr auto kAsRef = QUARVEL_TEMPLATE(". as_ref ( ) ?");
  static constexpr auto kAsDyn = QUARVEL_TEMPLATE(". as_dyn_error ( )");
  const Span span = source.source_span();
  quote(out, kSelfMember, span, {{"self", Ident{"self", span}}, {"member", source.member}});
  if (field_is_option(source)) quote(out, kAsRef, member_span(source.member));
  quote(out, kAsDyn, span);
}

// `::core::error::Error::source(self.0.as_dyn_error())`, spanned at
// `transparent` so that a non-error field is reported there, or
// `::core::option::Option::Some(self.source.as_dyn_error())`.
void source_expr(const StructItem& item, TokenStream& out) {
  const Struct& input = item.input;
  static constexpr auto kTransparent =
      QUARVEL_TEMPLATE("::core::error::Error::source ( #self . #member . as_dyn_error ( ) )");
  static constexpr auto kSome = QUARVEL_TEMPLATE("::core::option::Option::Some ( #source_as_dyn )");
  if (is_transparent(input)) {
    const Span span = input.attrs.transparent->keyword_span;
    quote(out, kTransparent, span, {{"self", Ident{"self", span}}, {"member", input.fields.front().member}});
  } else {
    quote(out, kSome, Span::call_site(), {{"source_as_dyn", source_as_dyn, *input.source_field()}});
  }
}

void source_fn(const StructItem& item, TokenStream& out) {
  static constexpr auto kSourceFn = QUARVEL_TEMPLATE(
      "fn source ( & #self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > { "
      "  use quarvel::__private::AsDynError as _ ; "
      "  use quarvel::__private::NotAnError as _ ; "
      "  #source_expr "
      "}");
  const Struct& input = item.input;
  const Field* source = input.source_field();
  if (!is_transparent(input) && !source) return;
  quote(out, kSourceFn, Span::call_site(),
        {{"self", Ident{"self", source_self_span(input, source)}}, {"source_expr", source_expr, item}});
}

// Hands the request on to the source field, then offers the struct's own
// backtrace unless that is the source.
void provide_stmts(const StructItem& item, TokenStream& out) {
  static constexpr auto kUseProvide = QUARVEL_TEMPLATE("use quarvel::__private::QuarvelProvide as _ ;");
  static constexpr auto kForwardOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( source ) = & #self . #source_member { "
      "  source . quarvel_provide ( #request ) ; "
      "}");
  static constexpr auto kForward = QUARVEL_TEMPLATE("#self . #source_member . quarvel_provide ( #request ) ;");
  static constexpr auto kProvideOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( backtrace ) = & self . #backtrace_member { "
      "  #request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; "
      "}");
  static constexpr auto kProvide =
      QUARVEL_TEMPLATE("#request . provide_ref :: < std::backtrace::Backtrace > ( & self . #backtrace_member ) ;");
  const Field& backtrace = *item.input.backtrace_field();
  const Field* source = item.input.source_field();
  if (source) {
    quote(out, kUseProvide, Span::call_site());
    // Spanned at the source's member; `self` resolves at the call site,
    // where the method's parameter is.
    const Span span = member_span(source->member);
    quote(
        out, field_is_option(*source) ? kForwardOption : kForward, span,
        {{"self", Ident{"self", span.location_only()}}, {"source_member", source->member}, {"request", item.request}});
  }
  if (source && source->member == backtrace.member) return;
  quote(out, field_is_option(backtrace) ? kProvideOption : kProvide, Span::call_site(),
        {{"backtrace_member", backtrace.member}, {"request", item.request}});
}

// `provide` is unstable: the method is written inside the support crate's
// `provide_fn!`, which keeps it where the compiler offers `provide` and drops
// it elsewhere. The tokens pass through with their spans.
void provide_fn(const StructItem& item, TokenStream& out) {
  static constexpr auto kProvideFn = QUARVEL_TEMPLATE(
      "quarvel::__private::provide_fn! { "
      "  fn provide < '_request > ( & '_request self , #request : & mut ::core::error::Request < '_request > ) { "
      "    #provide_stmts "
      "  } "
      "}");
  if (!item.input.backtrace_field()) return;
  quote(out, kProvideFn, Span::call_site(), {{"request", item.request}, {"provide_stmts", provide_stmts, item}});
}

void as_display_import(const Display& display, TokenStream& out) { use_as_display(display.uses_as_display, out); }

// `::core::fmt::Display::fmt(&self.0, __formatter)`, or the message with
// every field bound.
void fmt_body(const StructItem& item, TokenStream& out) {
  const Struct& input = item.input;
  static constexpr auto kTransparent = QUARVEL_TEMPLATE("::core::fmt::Display::fmt ( & self . #member , __formatter )");
  static constexpr auto kMessage = QUARVEL_TEMPLATE(
      "#as_display_import "
      "#[allow(unused_variables, deprecated)] "
      "let Self #fields_pattern = self ; "
      "#write_call");
  if (is_transparent(input)) {
    quote(out, kTransparent, Span::call_site(), {{"member", input.fields.front().member}});
    return;
  }
  const Display& display = *input.attrs.display;
  quote(out, kMessage, Span::call_site(),
        {{"as_display_import", as_display_import, display},
         {"fields_pattern", fields_pat, input.fields},
         {"write_call", display_to_tokens, display}});
}

void display_impl(const StructItem& item, TokenStream& out) {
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
  const bool transparent = is_transparent(input);
  if (!transparent && !input.attrs.display) return;
  InferredBounds display_bounds;
  if (transparent) {
    insert_display_bound(input.fields, 0, Trait::Display, display_bounds);
  } else {
    for (const uint32_t use : input.attrs.display->bound_uses) {
      insert_display_bound(input.fields, use_position(use), use_trait(use), display_bounds);
    }
  }
  const TokenStream display_where = display_bounds.augment_where_clause(input.tokens(), *input.generics);
  quote(out, kDisplayImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", input.ident},
         {"type_args", item.split.type_args},
         {"display_where", display_where},
         {"fmt_body", fmt_body, item}});
}

void from_impl(const StructItem& item, TokenStream& out) {
  const Field* from = item.input.from_field();
  if (from)
    quarvel::from_impl({item.split, item.input.ident, nullptr, *from, item.input.distinct_backtrace_field()}, out);
}

}  // namespace struct_parts
}  // namespace

TokenStream impl_struct(const Struct& input) {
  static constexpr auto kOutput = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::error::Error for #type_ident #type_args #error_where { "
      "  #source_fn "
      "  #provide_fn "
      "} "
      "#display_impl "
      "#from_impl");
  const SplitGenerics split = split_for_impl(input.tokens(), *input.generics);
  const struct_parts::StructItem item{input, split, Ident{"request", Span::call_site()}};
  InferredBounds error_bounds;
  insert_source_bound(input.attrs, input.fields, error_bounds);
  if (has_type_params(*input.generics)) insert_self_bounds(error_bounds);
  const TokenStream error_where = error_bounds.augment_where_clause(input.tokens(), *input.generics);
  TokenStream out;
  // Room for what the impls usually take, so the stream is not moved while it grows.
  out.reserve(struct_parts::kOutputTokensPerStruct);
  quote(out, kOutput, Span::call_site(),
        {{"impl_params", split.impl_params},
         {"type_ident", input.ident},
         {"type_args", split.type_args},
         {"error_where", error_where},
         {"source_fn", struct_parts::source_fn, item},
         {"provide_fn", struct_parts::provide_fn, item},
         {"display_impl", struct_parts::display_impl, item},
         {"from_impl", struct_parts::from_impl, item}});
  return out;
}

}  // namespace quarvel
