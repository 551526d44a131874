#include "expand.h"

#include "generics.h"
#include "syntax/quote.h"
#include "valid.h"

namespace quarvel {
namespace {

// The declaration's own predicates, then one that names the type itself.
// Quantifying over an unused lifetime keeps the bound from being checked
// eagerly, so the impl adds no error when the type lacks `Debug`, nor, when
// no `Display` placeholder comes with it (`user_display`), `Display`.
TokenStream fallback_where(const TokenStream& ts, const WhereClause& own, const Token& type_ident,
                           const TokenStream& type_args, bool user_display) {
  TokenStream out;
  if (own.present) {
    out.append(ts, own.range);
    if (!own.predicates.empty() && !own.trailing_comma) out.punct(',', Spacing::Alone, Span::call_site());
  } else {
    out.ident("where", Span::call_site());
  }
  static constexpr auto kPredicate =
      QUARVEL_TEMPLATE("for < 'workaround > #type_ident #type_args : ::core::fmt::Debug ,");
  static constexpr auto kPredicateWithDisplay =
      QUARVEL_TEMPLATE("for < 'workaround > #type_ident #type_args : ::core::fmt::Debug + ::core::fmt::Display ,");
  quote(out, user_display ? kPredicateWithDisplay : kPredicate, Span::call_site(),
        {{"type_ident", type_ident}, {"type_args", type_args}});
  return out;
}

bool is_error_attr(const TokenStream& ts, const Attribute& attr) {
  return attr.path.size() == 1 && ts[attr.path.begin].is_ident("error");
}

// Whether the full expansion would have implemented `Display`, read from the
// attributes as written (the model may not exist): a type with an `#[error]`
// attribute of its own, or an enum with a variant message or with only
// transparent variants. Any other type has a `Display` impl of the user's,
// which a placeholder would conflict with.
bool expansion_has_display(const ParsedDecl& node) {
  const TokenStream& ts = *node.tokens;
  for (const Attribute& attr : node.attrs) {
    if (is_error_attr(ts, attr)) return true;
  }
  if (node.body != ParsedDecl::Body::Enum) return false;
  bool all_transparent = true;
  for (const VariantDecl& variant : node.variants) {
    bool transparent = false;
    for (const Attribute& attr : variant.attrs) {
      if (!is_error_attr(ts, attr)) continue;
      // `#[error(transparent)]`: the list holds that one identifier.
      const TokenRange inside = attr.style == Attribute::Style::List ? group_contents(ts, attr.list) : TokenRange{};
      if (inside.size() != 1 || !ts[inside.begin].is_ident("transparent")) return true;
      transparent = true;
    }
    all_transparent = all_transparent && transparent;
  }
  return all_transparent;
}

}  // namespace

TokenStream fallback(const ParsedDecl& node, const CompileError& error, const Input* model) {
  static constexpr auto kErrorPlaceholder = QUARVEL_TEMPLATE(
      "#compile_errors "
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::error::Error for #type_ident #type_args #fallback_where { }");
  static constexpr auto kDisplayPlaceholder = QUARVEL_TEMPLATE(
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::fmt::Display for #type_ident #type_args #own_where { "
      "  fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result { "
      "    ::core::unreachable! ( ) "
      "  } "
      "}");
  const TokenStream& ts = *node.tokens;
  const SplitGenerics generics = split_for_impl(ts, node.generics);
  const Token& type_ident = ts[node.ident];
  TokenStream compile_errors;
  render_compile_error(error, compile_errors);
  const bool display_placeholder_needed = expansion_has_display(node);
  const TokenStream error_where =
      fallback_where(ts, node.generics.where_clause, type_ident, generics.type_args, !display_placeholder_needed);
  // The two placeholders take their holes from one list.
  const std::initializer_list<Hole> holes = {
      {"compile_errors", compile_errors}, {"impl_params", generics.impl_params}, {"type_ident", type_ident},
      {"type_args", generics.type_args},  {"fallback_where", error_where},       {"own_where", generics.own_where},
  };
  TokenStream out;
  quote(out, kErrorPlaceholder, Span::call_site(), holes);
  if (display_placeholder_needed) quote(out, kDisplayPlaceholder, Span::call_site(), holes);
  const Enum* rejected = model && model->kind == Input::Kind::Enum ? &model->enum_item : nullptr;
  if (rejected) enum_from_impls(*rejected, variants_with_sound_from(*rejected), out);
  return out;
}

}  // namespace quarvel
