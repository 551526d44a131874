#include "generics.h"

#include "syntax/printer.h"
#include "syntax/quote.h"

namespace quarvel {

void InferredBounds::insert(const TokenStream& ty, const TokenStream& bound) {
  std::string key = to_text(ty);
  auto found = bounds_by_type_.find(key);
  if (found == bounds_by_type_.end()) {
    types_in_order_.push_back(ty);
    found = bounds_by_type_.emplace(std::move(key), Bounds{}).first;
  }
  Bounds& bounds = found->second;
  if (!bounds.texts.insert(to_text(bound)).second) return;
  if (!bounds.tokens.empty()) bounds.tokens.punct('+', Spacing::Alone, Span::call_site());
  bounds.tokens.append(bound);
}

namespace {

// Appends the user's where-clause as written; returns whether it ended in a
// comma (or holds no predicate), so that no separator is needed before the next.
bool append_own_where(TokenStream& out, const TokenStream& ts, const WhereClause& where) {
  out.append(ts, where.range);
  return where.predicates.empty() || where.trailing_comma;
}

}  // namespace

TokenStream InferredBounds::augment_where_clause(const TokenStream& ts, const Generics& generics) const {
  TokenStream out;
  augment_where_clause(ts, generics, out);
  return out;
}

void InferredBounds::augment_where_clause(const TokenStream& ts, const Generics& generics, TokenStream& out) const {
  const WhereClause& own = generics.where_clause;
  if (types_in_order_.empty()) {
    if (own.present && !own.predicates.empty()) out.append(ts, own.range);
    return;
  }
  bool separated = true;
  if (own.present) {
    separated = append_own_where(out, ts, own);
  } else {
    out.ident("where", Span::call_site());
  }
  for (const TokenStream& ty : types_in_order_) {
    auto found = bounds_by_type_.find(to_text(ty));
    if (found == bounds_by_type_.end()) continue;
    if (!separated) out.punct(',', Spacing::Alone, Span::call_site());
    static constexpr auto kPredicate = QUARVEL_TEMPLATE("#ty : #bounds");
    quote(out, kPredicate, Span::call_site(), {{"ty", ty}, {"bounds", found->second.tokens}});
    separated = false;
  }
}

}  // namespace quarvel
