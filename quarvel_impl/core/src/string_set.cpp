#include "string_set.h"

#include <new>

#include "containers.h"

namespace quarvel {

StringView StringSet::operator[](size_t i) const {
  const uint32_t item = sorted_[i];
  const uint32_t begin = item == 0 ? 0 : ends_[item - 1];
  return StringView(bytes_).substr(begin, ends_[item] - begin);
}

size_t StringSet::lower_bound(StringView s) const {
  size_t low = 0;
  size_t high = sorted_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if ((*this)[mid] < s) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool StringSet::insert(StringView s) {
  const size_t at = lower_bound(s);
  if (at < sorted_.size() && (*this)[at] == s) return false;
  // Offsets are kept in 32 bits; more text fails like an allocation (the C
  // entry catches it).
  if (s.size() > UINT32_MAX - bytes_.size()) throw std::bad_alloc();
  // The text first, its place in the order last: a failed allocation on the
  // way leaves no index to an item that is not there.
  bytes_ += s;
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  sorted_.insert(sorted_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(ends_.size() - 1));
  return true;
}

bool StringSet::contains(StringView s) const {
  const size_t at = lower_bound(s);
  return at < sorted_.size() && (*this)[at] == s;
}

bool operator==(const StringSet& a, const StringSet& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace quarvel
