// A set of strings kept as a sorted vector: the sets the derive keeps (names
// bound by a format string, type parameters, bound texts) are small, and a
// vector costs far less code to build than a std::set.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class StringSet {
 public:
  StringSet() = default;
  StringSet(std::initializer_list<std::string_view> items) {
    for (std::string_view s : items) insert(s);
  }

  // Adds `s`; false when it was there already.
  bool insert(std::string_view s);
  bool contains(std::string_view s) const;

  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  // In sorted order.
  std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return items_.end(); }

  friend bool operator==(const StringSet& a, const StringSet& b) { return a.items_ == b.items_; }

 private:
  // The index of the first item not less than `s`.
  size_t lower_bound(std::string_view s) const;

  std::vector<std::string> items_;  // sorted, no duplicates
};

}  // namespace quarvel
