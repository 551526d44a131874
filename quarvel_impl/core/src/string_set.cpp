#include "string_set.h"

namespace quarvel {

size_t StringSet::lower_bound(std::string_view s) const {
  size_t low = 0;
  size_t high = items_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (std::string_view(items_[mid]) < s) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool StringSet::insert(std::string_view s) {
  const size_t at = lower_bound(s);
  if (at < items_.size() && items_[at] == s) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::string(s));
  return true;
}

bool StringSet::contains(std::string_view s) const {
  const size_t at = lower_bound(s);
  return at < items_.size() && items_[at] == s;
}

}  // namespace quarvel
