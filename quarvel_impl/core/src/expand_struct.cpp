#include "expand.h"
#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"

namespace quarvel {

namespace {

// About the number of output tokens of a struct with every impl.
constexpr size_t kOutputTokensPerStruct = 256;

// What every impl of one struct shares.
struct StructItem {
  const Struct& input;
  SplitGenerics split;
  const Token& type_ident;
};

// `self` at `span`.
auto self_at(Span span) {
  return [span](TokenStream& out) { out.ident("self", span); };
}

// The span of the one `self` in the `source` body, which the method's `self`
// parameter takes too: the two then resolve to each other also when the span
// comes from a macro's invocation, and the whole call keeps the user's span,
// so that a field that is no error is reported there and nowhere else.
Span source_self_span(const Struct& input, const Field* source) {
  if (input.attrs.transparent) return input.attrs.transparent->keyword_span;
  return source ? source->source_span() : Span::call_site();
}

// `::core::error::Error::source(self.0.as_dyn_error())`, spanned at `transparent`
// so that a non-error field is reported there.
void transparent_source_body(const Struct& input, TokenStream& out) {
  static constexpr auto kBody = QUARVEL_TEMPLATE("::core::error::Error::source ( #self . #member . as_dyn_error ( ) )");
  const Span span = input.attrs.transparent->keyword_span;
  quote(out, kBody, span, {{"self", self_at(span)}, {"member", member_of(input.fields.front().member)}});
}

// `::core::option::Option::Some(self.source.as_dyn_error())`.
void source_field_body(const Field& source, TokenStream& out) {
  static constexpr auto kAsRef = QUARVEL_TEMPLATE(". as_ref ( ) ?");
  static constexpr auto kAsDyn = QUARVEL_TEMPLATE("#self . #member #as_ref_part . as_dyn_error ( )");
  static constexpr auto kSome = QUARVEL_TEMPLATE("::core::option::Option::Some ( #source_as_dyn )");
  const auto as_ref_part = [&](TokenStream& o) {
    if (field_is_option(source)) quote(o, kAsRef, member_span(source.member));
  };
  const auto source_as_dyn = [&](TokenStream& o) {
    const Span span = source.source_span();
    quote(o, kAsDyn, span,
          {{"self", self_at(span)}, {"member", member_of(source.member)}, {"as_ref_part", as_ref_part}});
  };
  quote(out, kSome, Span::call_site(), {{"source_as_dyn", source_as_dyn}});
}

void source_fn(const Struct& input, TokenStream& out) {
  static constexpr auto kSourceFn = QUARVEL_TEMPLATE(
      "fn source ( & #self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > { "
      "  use quarvel::__private::AsDynError as _ ; "
      "  use quarvel::__private::NotAnError as _ ; "
      "  #source_expr "
      "}");
  const Field* source = input.source_field();
  const bool transparent = input.attrs.transparent && !input.fields.empty();
  if (!transparent && !source) return;
  const auto source_expr = [&](TokenStream& o) {
    if (transparent) {
      transparent_source_body(input, o);
    } else {
      source_field_body(*source, o);
    }
  };
  quote(out, kSourceFn, Span::call_site(),
        {{"self", self_at(source_self_span(input, source))}, {"source_expr", source_expr}});
}

// Hands the request on to the source field.
void forward_to_source(const Field& source, const Token& request, TokenStream& out) {
  static constexpr auto kForwardOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( source ) = & #self . #source_member { "
      "  source . quarvel_provide ( #request ) ; "
      "}");
  static constexpr auto kForward = QUARVEL_TEMPLATE("#self . #source_member . quarvel_provide ( #request ) ;");
  // `self` resolves at the call site, where the method's parameter is.
  const Span span = member_span(source.member);
  const auto self_place = self_at(span.location_only());
  if (field_is_option(source)) {
    quote(out, kForwardOption, span,
          {{"self", self_place}, {"source_member", member_of(source.member)}, {"request", request}});
  } else {
    quote(out, kForward, span,
          {{"self", self_place}, {"source_member", member_of(source.member)}, {"request", request}});
  }
}

// Offers the struct's own backtrace.
void provide_own_backtrace(const Field& backtrace, const Token& request, TokenStream& out) {
  static constexpr auto kProvideOption = QUARVEL_TEMPLATE(
      "if let ::core::option::Option::Some ( backtrace ) = & self . #backtrace_member { "
      "  #request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; "
      "}");
  static constexpr auto kProvide =
      QUARVEL_TEMPLATE("#request . provide_ref :: < std::backtrace::Backtrace > ( & self . #backtrace_member ) ;");
  if (field_is_option(backtrace)) {
    quote(out, kProvideOption, Span::call_site(),
          {{"backtrace_member", member_of(backtrace.member)}, {"request", request}});
  } else {
    quote(out, kProvide, Span::call_site(), {{"backtrace_member", member_of(backtrace.member)}, {"request", request}});
  }
}

// `provide` is unstable: the method is written inside the support crate's
// `provide_fn!`, which keeps it where the compiler offers `provide` and drops
// it elsewhere. The tokens pass through with their spans.
void provide_fn(const Struct& input, TokenStream& out) {
  static constexpr auto kProvideFn = QUARVEL_TEMPLATE(
      "quarvel::__private::provide_fn! { "
      "  fn provide < '_request > ( & '_request self , #request : & mut ::core::error::Request < '_request > ) { "
      "    #provide_stmts "
      "  } "
      "}");
  static constexpr auto kUseProvide = QUARVEL_TEMPLATE("use quarvel::__private::QuarvelProvide as _ ;");
  const Field* backtrace = input.backtrace_field();
  if (!backtrace) return;
  TokenStream request_tokens;
  request_tokens.ident("request", Span::call_site());
  const Token& request = request_tokens[0];

  const auto provide_stmts = [&](TokenStream& o) {
    if (const Field* source = input.source_field()) {
      quote(o, kUseProvide, Span::call_site());
      forward_to_source(*source, request, o);
      if (!(source->member == backtrace->member)) provide_own_backtrace(*backtrace, request, o);
    } else {
      provide_own_backtrace(*backtrace, request, o);
    }
  };
  quote(out, kProvideFn, Span::call_site(), {{"request", request}, {"provide_stmts", provide_stmts}});
}

// `::core::fmt::Display::fmt(&self.0, __formatter)`.
void transparent_fmt_body(const Struct& input, TokenStream& out) {
  static constexpr auto kBody = QUARVEL_TEMPLATE("::core::fmt::Display::fmt ( & self . #member , __formatter )");
  quote(out, kBody, Span::call_site(), {{"member", member_of(input.fields.front().member)}});
}

// Binds every field, then writes the message.
void display_attr_fmt_body(const Struct& input, const Display& display, TokenStream& out) {
  static constexpr auto kBody = QUARVEL_TEMPLATE(
      "#as_display_import "
      "#[allow(unused_variables, deprecated)] "
      "let Self #fields_pattern = self ; "
      "#write_call");
  const auto as_display_import = [&](TokenStream& o) { use_as_display(display.uses_as_display, o); };
  const auto fields_pattern = [&](TokenStream& o) { fields_pat(input.fields, o); };
  const auto write_call = [&](TokenStream& o) { display_to_tokens(display, o); };
  quote(out, kBody, Span::call_site(),
        {{"as_display_import", as_display_import}, {"fields_pattern", fields_pattern}, {"write_call", write_call}});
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
  const bool transparent = input.attrs.transparent && !input.fields.empty();
  const Display* display = input.attrs.display ? &*input.attrs.display : nullptr;
  if (!transparent && !display) return;
  InferredBounds display_bounds;
  if (transparent) {
    insert_display_bound(input.fields, 0, Trait::Display, display_bounds);
  } else {
    for (const auto& [index, trait] : display->bound_uses) {
      insert_display_bound(input.fields, index, trait, display_bounds);
    }
  }
  const auto where = [&](TokenStream& o) { display_bounds.augment_where_clause(input.tokens(), *input.generics, o); };
  const auto fmt_body = [&](TokenStream& o) {
    if (transparent) {
      transparent_fmt_body(input, o);
    } else {
      display_attr_fmt_body(input, *display, o);
    }
  };
  quote(out, kDisplayImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"display_where", where},
         {"fmt_body", fmt_body}});
}

void from_impl(const StructItem& item, TokenStream& out) {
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
  if (!from) return;
  const auto from_body = [&](TokenStream& o) { from_initializer(*from, item.input.distinct_backtrace_field(), o); };
  quote(out, kFromImpl, Span::call_site(),
        {{"impl_params", item.split.impl_params},
         {"from_type", from_field_type(*from)},
         {"type_ident", item.type_ident},
         {"type_args", item.split.type_args},
         {"own_where", item.split.own_where},
         {"from_body", from_body}});
}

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
  const StructItem item{input, split_for_impl(input.tokens(), *input.generics), input.ident};
  InferredBounds error_bounds;
  insert_source_bound(input.attrs, input.fields, error_bounds);
  if (has_type_params(*input.generics)) insert_self_bounds(error_bounds);

  const auto error_where = [&](TokenStream& o) {
    error_bounds.augment_where_clause(input.tokens(), *input.generics, o);
  };
  const auto source = [&](TokenStream& o) { source_fn(input, o); };
  const auto provide = [&](TokenStream& o) { provide_fn(input, o); };
  const auto display = [&](TokenStream& o) { display_impl(item, o); };
  const auto from = [&](TokenStream& o) { from_impl(item, o); };
  TokenStream out;
  // Room for what the impls usually take, so the stream is not moved while it grows.
  out.reserve(kOutputTokensPerStruct);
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
