#include "containers.h"
#include "generics.h"

#include "syntax/printer.h"

namespace quarvel {

namespace {

// Copies all of `from` to the end of `to` and returns where it landed.
TokenRange append_range(TokenStream& to, const TokenStream& from) {
  const auto begin = static_cast<uint32_t>(to.size());
  to.append(from);
  return {begin, static_cast<uint32_t>(to.size())};
}

}  // namespace

StringView InferredBounds::type_text(size_t entry) const {
  const uint32_t begin = entry == 0 ? 0 : type_text_ends_[entry - 1];
  return StringView(type_texts_).substr(begin, type_text_ends_[entry] - begin);
}

uint32_t InferredBounds::entry_for(const TokenStream& ty) {
  const String text = to_text(ty);
  // The first entry whose type text is not less than `text`.
  size_t low = 0;
  size_t high = by_text_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (type_text(by_text_[mid]).compare(text) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < by_text_.size() && TokenText::same_bytes(type_text(by_text_[low]), text)) return by_text_[low];
  const auto entry = static_cast<uint32_t>(types_.size());
  // Inserted at `low` by hand: a push and a shift, where std::vector's
  // insert would bring in code of its own.
  by_text_.push_back(0);
  for (size_t i = by_text_.size() - 1; i > low; --i) by_text_[i] = by_text_[i - 1];
  by_text_[low] = entry;
  types_.push_back(append_range(tokens_, ty));
  type_texts_ += text;
  type_text_ends_.push_back(static_cast<uint32_t>(type_texts_.size()));
  return entry;
}

void InferredBounds::insert(const TokenStream& ty, const TokenStream& bound) {
  const uint32_t entry = entry_for(ty);
  // The entry's index in eight hex digits, then the bound's text.
  String key(8, '0');
  for (size_t i = 0; i < 8; ++i) key[i] = "0123456789abcdef"[(entry >> (28 - 4 * i)) & 0xF];
  key += to_text(bound);
  if (!bound_keys_.insert(key)) return;
  const auto index = static_cast<uint32_t>(bounds_.size());
  bounds_.push_back(append_range(tokens_, bound));
  next_bounds_.push_back(0);
  if (entry == first_bounds_.size()) {  // the entry's first bound
    first_bounds_.push_back(uint32_t{index});
    last_bounds_.push_back(uint32_t{index});
  } else {
    next_bounds_[last_bounds_[entry]] = index;
    last_bounds_[entry] = index;
  }
}

TokenStream InferredBounds::augment_where_clause(const TokenStream& ts, const Generics& generics) const {
  const WhereClause& own = generics.where_clause;
  TokenStream out;
  if (types_.empty()) {
    if (own.present && !own.predicates.empty()) out.append(ts, own.range);
    return out;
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
  // One predicate per entry: `#ty : #bound + #bound ...`.
  for (size_t entry = 0; entry < types_.size(); ++entry) {
    if (!separated) out.punct(',', Spacing::Alone, Span::call_site());
    out.append(tokens_, types_[entry]);
    out.punct(':', Spacing::Alone, Span::call_site());
    bool any_bound_tokens = false;
    for (uint32_t bound = first_bounds_[entry];; bound = next_bounds_[bound]) {
      if (any_bound_tokens) out.punct('+', Spacing::Alone, Span::call_site());
      out.append(tokens_, bounds_[bound]);
      any_bound_tokens = any_bound_tokens || !bounds_[bound].empty();
      if (next_bounds_[bound] == 0) break;
    }
    separated = false;
  }
  return out;
}

}  // namespace quarvel
