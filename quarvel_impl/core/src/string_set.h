// A set of strings kept sorted in a few flat arrays: the sets the derive
// keeps (names bound by a format string, type parameters, bound texts) are
// small, and flat arrays of bytes and indices cost far less code to build
// than a std::set or a vector of strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "containers.h"

namespace quarvel {

class StringSet {
 public:
  StringSet() = default;
  StringSet(std::initializer_list<StringView> items) {
    for (StringView s : items) insert(s);
  }

  // Adds `s`; false when it was there already.
  bool insert(StringView s);
  bool contains(StringView s) const;

  bool empty() const { return spans_.empty(); }
  size_t size() const { return spans_.size() / 2; }
  // The i-th item in sorted order.
  StringView operator[](size_t i) const;

  // Visits the items in sorted order, as string views.
  class const_iterator {
   public:
    const_iterator(const StringSet& set, size_t i) : set_(&set), i_(i) {}
    StringView operator*() const { return (*set_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

   private:
    const StringSet* set_;
    size_t i_;
  };
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }

  friend bool operator==(const StringSet& a, const StringSet& b);

 private:
  // The index (in sorted order) of the first item not less than `s`.
  size_t lower_bound(StringView s) const;

  // Room for the items of the usual set, taken at its first insert.
  static constexpr size_t kUsualItems = 8;

  String bytes_;            // the items one after another, in insertion order
  Vector<uint32_t> spans_;  // each item's begin and end in bytes_, in the items' sorted order
};

}  // namespace quarvel
