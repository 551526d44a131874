// Type parameters in scope, inferred where-clause bounds, and the split of
// an item's generics for an impl.
#pragma once

#include <cstdint>

#include "containers.h"
#include "string_set.h"
#include "syntax/tree.h"

namespace quarvel {

// The type-parameter names of an item.
class ParamsInScope {
 public:
  ParamsInScope(const TokenStream& ts, const Generics& generics);
  // Whether the type mentions one of the names (see `mentions`).
  bool intersects(const Type& ty) const;

 private:
  bool mentions(const Type& written, unsigned depth) const;
  const TokenStream* ts_;
  StringSet type_param_names_;
};

// An insertion-ordered, duplicate-free collector of (type, bound) pairs.
class InferredBounds {
 public:
  void insert(const TokenStream& ty, const TokenStream& bound);
  // The item's where-clause followed by one predicate per inserted type;
  // nothing at all when both are empty.
  TokenStream augment_where_clause(const TokenStream& ts, const Generics& generics) const;

 private:
  // The entry of the type, added when it is new.
  uint32_t entry_for(const TokenStream& ty);
  StringView type_text(size_t entry) const;

  // The types and the bounds live in one stream, each a range of it, and
  // every list is a flat array of indices: plain arrays of types the core
  // uses anyway cost no code of their own.
  TokenStream tokens_;               // each type, then each of its new bounds, as inserted
  Vector<TokenRange> types_;         // per entry, in insertion order
  String type_texts_;                // the entries' type texts one after another
  Vector<uint32_t> type_text_ends_;  // per entry, where its text ends in type_texts_
  Vector<uint32_t> by_text_;         // entry indices, sorted by type text
  Vector<uint32_t> first_bounds_;    // per entry, its first bound in bounds_
  Vector<uint32_t> last_bounds_;     // per entry, its latest bound in bounds_
  Vector<TokenRange> bounds_;        // in insertion order
  Vector<uint32_t> next_bounds_;     // per bound, the next of the same entry (0: none)
  StringSet bound_keys_;             // the entry index in hex, then the bound text
};

// An item's generics as they appear in an impl header.
struct SplitGenerics {
  TokenStream impl_params;  // `< 'a , T : Bound , const N : usize >`, defaults dropped
  TokenStream type_args;    // `< 'a , T , N >`
  TokenStream own_where;    // the where-clause as written, or nothing
};
SplitGenerics split_for_impl(const TokenStream& ts, const Generics& generics);

// True when the item declares at least one type parameter.
bool has_type_params(const Generics& generics);

}  // namespace quarvel
