/*
 * Compares and searches byte text, and supplies the growth beneath String and Vector. Growing
 * picks a capacity, allocates, copies the bytes and only then releases the old buffer, so a failed
 * allocation changes nothing. A String's data_ points either at its own inline_ array or at a heap
 * buffer it owns, and release_heap() tells the two apart by that pointer.
 */
#include "containers.h"

namespace quarvel {

int StringView::compare(StringView other) const {
  const size_t common = size_ < other.size_ ? size_ : other.size_;
  // A shared prefix leaves the decision to the sizes: "ab" against "abc" compares two equal bytes,
  // then gives -1.
  const int bytes = common == 0 ? 0 : std::memcmp(data_, other.data_, common);
  if (bytes != 0) return bytes;
  if (size_ == other.size_) return 0;
  return size_ < other.size_ ? -1 : 1;
}

size_t StringView::find(StringView text, size_t from) const {
  // Subtracting from size_ avoids the overflow that from + text.size_ could have. An empty `text`
  // is found at `from`, even when that equals size_.
  if (from > size_ || text.size_ > size_ - from) return npos;
  for (size_t i = from; i + text.size_ <= size_; ++i) {
    if (same_bytes(data_ + i, text.data_, text.size_)) return i;
  }
  return npos;
}

bool operator==(StringView a, StringView b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

namespace buffer {

namespace {
// Thrown for a read past the end or of an absent value.
struct BadAccess {};
}  // namespace

void* allocate(size_t count, size_t size) {
  // Dividing tests the product without computing it, since a wrapped product would yield a buffer
  // that is too small.
  if (size != 0 && count > SIZE_MAX / size) throw std::bad_alloc();
  return ::operator new(count* size);
}

void release(void* data) { ::operator delete(data); }

// Expects used to be at most capacity. A full 24-byte String needing 1 more doubles to 48 and is
// lifted to 64; needing 200 more, it gets exactly 224.
size_t grown_capacity(size_t capacity, size_t used, size_t more, size_t size) {
  const size_t most = SIZE_MAX / (size == 0 ? 1 : size);
  if (more > most - used) throw std::bad_alloc();
  const size_t needed = used + more;
  size_t grown = capacity < most / 2 ? capacity * 2 : most;
  // At least 8 elements and 64 bytes: most strings of the derive (names,
  // messages, type texts) then take one allocation.
  const size_t least = 64 / (size == 0 ? 1 : size);
  if (grown < least) grown = least;
  if (grown < 8) grown = 8;
  if (grown > most) grown = most;
  return grown < needed ? needed : grown;
}

void* grow_bytes(void* data, size_t used, size_t& capacity, size_t more, size_t size) {
  const size_t grown = grown_capacity(capacity, used, more, size);
  void* fresh = allocate(grown, size);
  copy_bytes(fresh, data, used * size);
  release(data);
  capacity = grown;
  return fresh;
}

void throw_bad_access() { throw BadAccess(); }

}  // namespace buffer

// Inline bytes have to be copied, because a pointer to them would refer into `other`. Resetting
// `other` to its inline array keeps its destructor from freeing the buffer taken here.
void String::take(String& other) noexcept {
  size_ = other.size_;
  if (other.on_heap()) {
    data_ = other.data_;
    capacity_ = other.capacity_;
  } else {
    data_ = inline_;
    capacity_ = kInlineCapacity;
    copy_bytes(inline_, other.inline_, other.size_);
  }
  other.data_ = other.inline_;
  other.size_ = 0;
  other.capacity_ = kInlineCapacity;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    release_heap();
    take(other);
  }
  return *this;
}

// Leaves size_ alone: the caller adds the new bytes to it afterwards.
void String::regrow(size_t more, size_t keep, const char* extra, size_t size) {
  const size_t grown = buffer::grown_capacity(capacity_, size_, more, 1);
  char* fresh = static_cast<char*>(buffer::allocate(grown, 1));
  copy_bytes(fresh, data_, keep);
  copy_bytes(fresh + keep, extra, size);
  release_heap();
  data_ = fresh;
  capacity_ = grown;
}

String& String::operator=(StringView text) {
  if (text.size() <= capacity_) {
    // memmove: `text` may lie in this string.
    if (!text.empty()) std::memmove(data_, text.data(), text.size());
    size_ = text.size();
    return *this;
  }
  String copy(text);
  return *this = move(copy);
}

String& String::append(const char* data, size_t size) {
  if (size > capacity_ - size_) {
    // The bytes may lie in the old buffer: copied before it is released.
    regrow(size, size_, data, size);
  } else {
    // The source can only lie in the used bytes and the target starts after them, so the two don't
    // overlap.
    copy_bytes(data_ + size_, data, size);
  }
  size_ += size;
  return *this;
}

String& String::append(size_t count, char c) {
  if (count > capacity_ - size_) grow(count);
  if (count != 0) std::memset(data_ + size_, c, count);
  size_ += count;
  return *this;
}

String& String::insert(size_t pos, StringView text) {
  if (pos > size_) buffer::throw_bad_access();
  // Building a separate string keeps `text` readable if it lies in this one. Inserting "cd" at 2
  // in "abef" joins "ab", "cd" and "ef".
  String joined;
  joined.reserve(size_ + text.size());
  joined.append(data_, pos);
  joined.append(text);
  joined.append(data_ + pos, size_ - pos);
  return *this = move(joined);
}

String operator+(StringView a, StringView b) {
  String out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

}  // namespace quarvel
