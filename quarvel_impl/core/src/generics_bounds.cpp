#include "generics.h"

#include "syntax/printer.h"
#include "syntax/quote.h"

namespace quarvel {

void InferredBounds::insert(const TokenStream& ty, const TokenStream& bound) {
  std::string text = to_text(ty);
  const std::string_view key = text;
  // The first entry whose type text is not less than `key`.
  size_t low = 0;
  size_t high = by_text_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (std::string_view(entries_[by_text_[mid]].type_text).compare(key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == by_text_.size() || !TokenText::same_bytes(entries_[by_text_[low]].type_text, key)) {
    // Inserted at `low` by hand: a push and a shift, where std::vector's
    // insert would bring in code of its own.
    by_text_.push_back(0);
    for (size_t i = by_text_.size() - 1; i > low; --i) by_text_[i] = by_text_[i - 1];
    by_text_[low] = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{std::move(text), ty, StringSet(), TokenStream()});
  }
  Entry& entry = entries_[by_text_[low]];
  if (!entry.bound_texts.insert(to_text(bound))) return;
  if (!entry.bounds.empty()) entry.bounds.punct('+', Spacing::Alone, Span::call_site());
  entry.bounds.append(bound);
}

TokenStream InferredBounds::augment_where_clause(const TokenStream& ts, const Generics& generics) const {
  TokenStream out;
  augment_where_clause(ts, generics, out);
  return out;
}

void InferredBounds::augment_where_clause(const TokenStream& ts, const Generics& generics, TokenStream& out) const {
  const WhereClause& own = generics.where_clause;
  if (entries_.empty()) {
    if (own.present && !own.predicates.empty()) out.append(ts, own.range);
    return;
  }
  // The user's where-clause as written, or the keyword; no separator is
  // needed before the first predicate when it ended in a comma (or holds
  // no predicate).
  bool separated = true;
  if (own.present) {
    out.append(ts, own.range);
    separated = own.predicates.empty() || own.trailing_comma;
  } else {
    out.ident("where", Span::call_site());
  }
  for (const Entry& entry : entries_) {
    if (!separated) out.punct(',', Spacing::Alone, Span::call_site());
    static constexpr auto kPredicate = QUARVEL_TEMPLATE("#ty : #bounds");
    quote(out, kPredicate, Span::call_site(), {{"ty", entry.type}, {"bounds", entry.bounds}});
    separated = false;
  }
}

}  // namespace quarvel
