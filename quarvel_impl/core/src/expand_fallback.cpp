#include "expand.h"

#include "generics.h"
#include "syntax/quote.h"

namespace quarvel {
namespace {

// The declaration's own predicates, then one that names the type itself.
// Quantifying over an unused lifetime keeps the bound from being checked
// eagerly, so the impl adds no error when the type lacks `Debug`.
TokenStream fallback_where(const TokenStream& ts, const WhereClause& own, const TokenStream& type_ident,
                           const TokenStream& type_args) {
  TokenStream out;
  if (own.present) {
    out.append(ts, own.range);
    if (!own.predicates.empty() && !own.trailing_comma) out.punct(',', Spacing::Alone, Span::call_site());
  } else {
    out.ident("where", Span::call_site());
  }
  static constexpr auto kPredicate =
      QUARVEL_TEMPLATE("for < 'workaround > #type_ident #type_args : ::core::fmt::Debug ,");
  quote(out, kPredicate, Span::call_site(), {{"type_ident", type_ident}, {"type_args", type_args}});
  return out;
}

}  // namespace

TokenStream fallback(const ParsedDecl& node, const CompileError& error) {
  const TokenStream& ts = *node.tokens;
  SplitGenerics generics = split_for_impl(ts, node.generics);
  TokenStream type_ident;
  type_ident.push(ts[node.ident]);
  TokenStream compile_errors;
  render_compile_error(error, compile_errors);
  TokenStream error_where = fallback_where(ts, node.generics.where_clause, type_ident, generics.type_args);

  static constexpr auto kPlaceholders = QUARVEL_TEMPLATE(
      "#compile_errors "
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::error::Error for #type_ident #type_args #fallback_where { } "
      "#[allow(unused_qualifications)] "
      "#[automatically_derived] "
      "impl #impl_params ::core::fmt::Display for #type_ident #type_args #own_where { "
      "  fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result { "
      "    ::core::unreachable! ( ) "
      "  } "
      "}");
  TokenStream out;
  quote(out, kPlaceholders, Span::call_site(),
        {{"compile_errors", compile_errors},
         {"impl_params", generics.impl_params},
         {"type_ident", type_ident},
         {"type_args", generics.type_args},
         {"fallback_where", error_where},
         {"own_where", generics.own_where}});
  return out;
}

}  // namespace quarvel
