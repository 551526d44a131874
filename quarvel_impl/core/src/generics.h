// Type parameters in scope, inferred where-clause bounds, and the split of
// an item's generics for an impl.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  void augment_where_clause(const TokenStream& ts, const Generics& generics, TokenStream& out) const;
  TokenStream augment_where_clause(const TokenStream& ts, const Generics& generics) const;

 private:
  struct Entry {
    std::string type_text;
    TokenStream type;
    StringSet bound_texts;
    TokenStream bounds;  // `+`-separated
  };
  std::vector<Entry> entries_;     // in insertion order
  std::vector<uint32_t> by_text_;  // indices into entries_, sorted by type text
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
