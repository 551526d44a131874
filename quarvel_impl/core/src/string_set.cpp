#include "string_set.h"

#include <new>

#include "containers.h"

namespace quarvel {

StringView StringSet::operator[](size_t i) const {
  const uint32_t begin = spans_[2 * i];
  return StringView(bytes_.data() + begin, spans_[2 * i + 1] - begin);
}

size_t StringSet::lower_bound(StringView s) const {
  size_t low = 0;
  size_t high = size();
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
  if (at < size() && (*this)[at] == s) return false;
  // Offsets are kept in 32 bits; more text fails like an allocation (the C
  // entry catches it).
  if (s.size() > UINT32_MAX - bytes_.size()) throw std::bad_alloc();
  // The text and the room for its span first, its place in the order last:
  // a failed allocation on the way leaves no index to an item that is not
  // there, and the span's two entries go in without one.
  const auto begin = static_cast<uint32_t>(bytes_.size());
  bytes_.append(s.data(), s.size());
  if (spans_.capacity() - spans_.size() < 2) {
    spans_.reserve(spans_.empty() ? 2 * kUsualItems : 2 * spans_.capacity());
  }
  const auto where = spans_.begin() + static_cast<std::ptrdiff_t>(2 * at);
  spans_.insert(spans_.insert(where, static_cast<uint32_t>(bytes_.size())), uint32_t{begin});
  return true;
}

bool StringSet::contains(StringView s) const {
  const size_t at = lower_bound(s);
  return at < size() && (*this)[at] == s;
}

bool operator==(const StringSet& a, const StringSet& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace quarvel
