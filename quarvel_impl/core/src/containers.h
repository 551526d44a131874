// The core's own text and container types: a text view, a growable byte
// string, one vector template and an optional value. They read like their
// standard counterparts (the members keep the standard names) but cost far
// less to compile: the standard headers behind them are large, and every
// std::vector element type brings its own growth code, where here the growth
// of every vector of plain elements is one routine out of line.
//
// Allocation failure throws std::bad_alloc, as the standard containers do;
// the C entry catches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace quarvel {

// What std::move and std::forward do, without the header that declares them.
template <class T>
constexpr std::remove_reference_t<T>&& move(T&& value) noexcept {
  return static_cast<std::remove_reference_t<T>&&>(value);
}
template <class T>
constexpr T&& forward(std::remove_reference_t<T>& value) noexcept {
  return static_cast<T&&>(value);
}

template <class T>
constexpr const T& min(const T& a, const T& b) {
  return b < a ? b : a;
}

// The number of elements of an array, and its ends.
template <class T, size_t N>
constexpr size_t array_size(const T (&)[N]) {
  return N;
}
template <class T, size_t N>
constexpr const T* array_begin(const T (&array)[N]) {
  return array;
}
template <class T, size_t N>
constexpr const T* array_end(const T (&array)[N]) {
  return array + N;
}

template <class A, class B>
struct Pair {
  Pair() = default;
  Pair(A a, B b) : first(quarvel::move(a)), second(quarvel::move(b)) {}

  A first{};
  B second{};

  friend bool operator==(const Pair&, const Pair&) = default;
};

// Copies `n` bytes; `n` may be 0 with null pointers, which memcpy does not allow.
inline void copy_bytes(void* to, const void* from, size_t n) {
  if (n != 0) std::memcpy(to, from, n);
}

namespace buffer {
// A read past the end (substr, at) or of an absent value (Optional::value());
// throws, as the standard types do, and the C entry catches it.
[[noreturn]] void throw_bad_access();
}  // namespace buffer

// A view of bytes of text: a pointer and a size. The empty view may have a
// null pointer; every member is defined for it.
class StringView {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr StringView() = default;
  constexpr StringView(const char* data, size_t size) : data_(data), size_(size) {}
  constexpr StringView(const char* text) : data_(text), size_(length_of(text)) {}  // NOLINT: implicit, like a literal
  // A standard string or string view (they name a `traits_type`), so that
  // tests and tools pass their own texts in.
  template <class Text>
  requires requires { typename Text::traits_type; }
  StringView(const Text& text) : data_(text.data()), size_(text.size()) {}  // NOLINT: implicit by design
  // To a standard string or string view, for the same callers.
  template <class Text>
  requires requires { typename Text::traits_type; }
  operator Text() const {  // NOLINT: implicit by design
    return Text(data_, size_);
  }

  constexpr const char* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](size_t i) const { return data_[i]; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }

  // The bytes from `pos` (at most size()), at most `count` of them.
  constexpr StringView substr(size_t pos, size_t count = npos) const {
    if (pos > size_) buffer::throw_bad_access();
    const size_t rest = size_ - pos;
    return {data_ + pos, count < rest ? count : rest};
  }
  constexpr void remove_prefix(size_t n) {
    data_ += n;
    size_ -= n;
  }
  constexpr void remove_suffix(size_t n) { size_ -= n; }
  // The index of the first `c` at or after `from`, or npos.
  constexpr size_t find(char c, size_t from = 0) const {
    for (size_t i = from; i < size_; ++i) {
      if (data_[i] == c) return i;
    }
    return npos;
  }
  // The index of the first `text` that starts at or after `from`, or npos.
  size_t find(StringView text, size_t from = 0) const;
  bool starts_with(StringView prefix) const {
    return prefix.size_ <= size_ && same_bytes(data_, prefix.data_, prefix.size_);
  }
  // Negative, zero or positive as this view sorts before, with or after `other`.
  int compare(StringView other) const;

 private:
  // strlen at run time, which compilers fold for a literal as they do for
  // the standard view (a loop of our own, folded less well, brought false
  // out-of-bounds warnings from g++ at -O1).
  static constexpr size_t length_of(const char* text) {
    if (!std::is_constant_evaluated()) return std::strlen(text);
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
  }
  static bool same_bytes(const char* a, const char* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

  const char* data_ = nullptr;
  size_t size_ = 0;
};

bool operator==(StringView a, StringView b);
inline bool operator<(StringView a, StringView b) { return a.compare(b) < 0; }
inline bool operator>(StringView a, StringView b) { return a.compare(b) > 0; }
inline bool operator<=(StringView a, StringView b) { return a.compare(b) <= 0; }
inline bool operator>=(StringView a, StringView b) { return a.compare(b) >= 0; }
// Writes to an output stream (for test messages) without the stream library.
template <class Stream>
auto operator<<(Stream& os, StringView s) -> decltype(os.write(s.data(), 0)) {
  return os.write(s.data(), static_cast<std::make_signed_t<size_t>>(s.size()));
}

// The storage beneath String and Vector: raw buffers and their growth, out of
// line and shared by every element type.
namespace buffer {
// A buffer of `count` elements of `size` bytes; throws std::bad_alloc when
// that is more than memory can hold.
void* allocate(size_t count, size_t size);
void release(void* data);
// A capacity for `used` elements and `more`, at least twice `capacity`;
// throws std::bad_alloc when that many elements of `size` bytes cannot exist.
size_t grown_capacity(size_t capacity, size_t used, size_t more, size_t size);
// Moves the first `used` of `capacity` elements of `size` bytes to a buffer of
// grown_capacity(capacity, used, more, size) elements, releases the old one
// and updates `capacity`. For elements that may be copied as bytes.
void* grow_bytes(void* data, size_t used, size_t& capacity, size_t more, size_t size);
}  // namespace buffer

// A growable string of bytes (not necessarily UTF-8, not NUL-terminated).
// Up to kInlineCapacity bytes live inside the object: most strings the
// derive builds (names, type texts, short format strings) then take no
// allocation, as with the standard string.
class String {
 public:
  static constexpr size_t npos = StringView::npos;
  static constexpr size_t kInlineCapacity = 24;

  String() = default;
  String(const char* text) { append(StringView(text)); }  // NOLINT: implicit, like a literal
  String(const char* data, size_t size) { append(data, size); }
  explicit String(StringView text) { append(text); }
  String(size_t count, char c) { append(count, c); }
  // A standard string or string view, for tests and tools.
  template <class Text>
  requires requires { typename Text::traits_type; }
  String(const Text& text) {  // NOLINT: implicit by design
    append(text.data(), text.size());
  }
  String(const String& other) { append(other.view()); }
  String(String&& other) noexcept { take(other); }
  String& operator=(const String& other) {
    if (this != &other) *this = other.view();
    return *this;
  }
  String& operator=(String&& other) noexcept;
  // `text` may point into this string.
  String& operator=(StringView text);
  String& operator=(const char* text) { return *this = StringView(text); }
  ~String() { release_heap(); }

  const char* data() const { return data_; }
  char* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data_[i]; }
  char& operator[](size_t i) { return data_[i]; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char back() const { return data_[size_ - 1]; }
  StringView view() const { return {data_, size_}; }
  operator StringView() const { return view(); }  // NOLINT: implicit by design
  template <class Text>
  requires requires { typename Text::traits_type; }
  operator Text() const {  // NOLINT: to a standard string, for tests and tools
    return Text(data_, size_);
  }
  StringView substr(size_t pos, size_t count = npos) const { return view().substr(pos, count); }
  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t find(StringView text, size_t from = 0) const { return view().find(text, from); }
  bool starts_with(StringView prefix) const { return view().starts_with(prefix); }
  int compare(StringView other) const { return view().compare(other); }

  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity - size_);
  }
  void clear() { size_ = 0; }
  void pop_back() { --size_; }
  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  // The appended bytes may lie in this string.
  String& append(const char* data, size_t size);
  String& append(StringView text) { return append(text.data(), text.size()); }
  String& append(size_t count, char c);
  String& operator+=(StringView text) { return append(text); }
  String& operator+=(const char* text) { return append(StringView(text)); }
  String& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Inserts `text` (which may lie in this string) before byte `pos`.
  String& insert(size_t pos, StringView text);

 private:
  bool on_heap() const { return data_ != inline_; }
  void release_heap() {
    if (on_heap()) buffer::release(data_);
  }
  // Moves `other`'s bytes here (this holds none), leaving it empty.
  void take(String& other) noexcept;
  // Makes room for `more` bytes, copying the first `keep` bytes and then the
  // `size` bytes at `extra` (which may lie in the old buffer) after them.
  void regrow(size_t more, size_t keep, const char* extra, size_t size);
  void grow(size_t more) { regrow(more, size_, nullptr, 0); }

  char* data_ = inline_;  // inline_ or an owned buffer of capacity_ bytes; the first size_ in use
  size_t size_ = 0;
  size_t capacity_ = kInlineCapacity;
  char inline_[kInlineCapacity];
};

String operator+(StringView a, StringView b);
inline String operator+(StringView a, char b) {
  String out(a);
  out.push_back(b);
  return out;
}
// Only for streams with write(): gtest's message builder, which has its own
// operator for any value, then forwards to its stream.
template <class Stream>
auto operator<<(Stream& os, const String& s) -> decltype(os.write(s.data(), 0)) {
  return os << s.view();
}

// A growable array. Elements that may be copied as bytes (trivially copyable)
// grow through buffer::grow_bytes, one routine for all of them; other
// elements are moved one by one into the grown buffer.
template <class T>
class Vector {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "elements over-aligned for the buffer");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vector() = default;
  // Each filling constructor starts from the empty vector, so that the
  // destructor frees what was built when an element's copy or a growth throws.
  Vector(std::initializer_list<T> items) : Vector() {
    reserve(items.size());
    for (const T& item : items) push_back(item);
  }
  // `count` default elements.
  explicit Vector(size_t count) : Vector() {
    reserve(count);
    for (size_t i = 0; i < count; ++i) emplace_back();
  }
  // The elements of [first, last), each converted to T.
  template <class Iterator>
  requires requires(Iterator i) { *i++; }
  Vector(Iterator first, Iterator last) : Vector() {
    for (; first != last; ++first) push_back(T(*first));
  }
  Vector(const Vector& other) : Vector() { append_copies(other.data_, other.size_); }
  Vector(Vector&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  Vector& operator=(const Vector& other) {
    if (this != &other) {
      Vector copy(other);
      *this = quarvel::move(copy);
    }
    return *this;
  }
  Vector& operator=(Vector&& other) noexcept {
    if (this != &other) {
      destroy_all();
      buffer::release(data_);
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = 0;
      other.capacity_ = 0;
    }
    return *this;
  }
  ~Vector() {
    destroy_all();
    buffer::release(data_);
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  // Element `i`; throws when there is none.
  const T& at(size_t i) const {
    if (i >= size_) buffer::throw_bad_access();
    return data_[i];
  }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity - size_);
  }
  // Appends an element built from `args` (none: a default one) and returns
  // it; the arguments must not refer to elements of this vector.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow(1);
    T* item = new (data_ + size_) T(quarvel::forward<Args>(args)...);
    ++size_;
    return *item;
  }
  // `item` may be an element of this vector.
  void push_back(const T& item) {
    if (size_ == capacity_) {
      T copy(item);
      grow(1);
      new (data_ + size_) T(quarvel::move(copy));
    } else {
      new (data_ + size_) T(item);
    }
    ++size_;
  }
  void push_back(T&& item) {
    if (size_ == capacity_) {
      T taken(quarvel::move(item));
      grow(1);
      new (data_ + size_) T(quarvel::move(taken));
    } else {
      new (data_ + size_) T(quarvel::move(item));
    }
    ++size_;
  }
  void pop_back() { data_[--size_].~T(); }
  void clear() { destroy_all(); }
  // Inserts `item` before `at` and returns where it now is.
  T* insert(const T* at, T item) {
    const size_t index = static_cast<size_t>(at - data_);
    const size_t old_size = size_;
    push_back(quarvel::move(item));
    move_back_before(index, old_size);
    return data_ + index;
  }
  // Inserts the elements of [first, last), each converted to T, before `at`;
  // the range must not lie in this vector.
  template <class Iterator>
  requires requires(Iterator i) { *i++; }
  T* insert(const T* at, Iterator first, Iterator last) {
    const size_t index = static_cast<size_t>(at - data_);
    const size_t old_size = size_;
    for (; first != last; ++first) push_back(T(*first));
    move_back_before(index, old_size);
    return data_ + index;
  }
  void swap(Vector& other) noexcept {
    Vector taken(quarvel::move(other));
    other = quarvel::move(*this);
    *this = quarvel::move(taken);
  }

 private:
  static constexpr bool kBytes = std::is_trivially_copyable_v<T>;

  void grow(size_t more) {
    if constexpr (kBytes) {
      data_ = static_cast<T*>(buffer::grow_bytes(data_, size_, capacity_, more, sizeof(T)));
    } else {
      static_assert(std::is_nothrow_move_constructible_v<T>, "growth moves the elements");
      const size_t capacity = buffer::grown_capacity(capacity_, size_, more, sizeof(T));
      T* fresh = static_cast<T*>(buffer::allocate(capacity, sizeof(T)));
      for (size_t i = 0; i < size_; ++i) {
        new (fresh + i) T(quarvel::move(data_[i]));
        data_[i].~T();
      }
      buffer::release(data_);
      data_ = fresh;
      capacity_ = capacity;
    }
  }
  void append_copies(const T* items, size_t count) {
    if (count > capacity_ - size_) grow(count);
    if constexpr (kBytes) {
      copy_bytes(data_ + size_, items, count * sizeof(T));
      size_ += count;
    } else {
      for (size_t i = 0; i < count; ++i) {
        new (data_ + size_) T(items[i]);
        ++size_;
      }
    }
  }
  // Moves the elements from `from` to the end before those from `to`, keeping
  // the order within each run.
  void move_back_before(size_t to, size_t from) {
    reverse(to, from);
    reverse(from, size_);
    reverse(to, size_);
  }
  void reverse(size_t begin, size_t end) {
    for (; begin + 1 < end; ++begin, --end) {
      T moved(quarvel::move(data_[begin]));
      data_[begin] = quarvel::move(data_[end - 1]);
      data_[end - 1] = quarvel::move(moved);
    }
  }
  void destroy_all() {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (size_t i = 0; i < size_; ++i) data_[i].~T();
    }
    size_ = 0;
  }

  T* data_ = nullptr;  // owned, capacity_ slots, the first size_ of them built
  size_t size_ = 0;
  size_t capacity_ = 0;
};

template <class T>
bool operator==(const Vector<T>& a, const Vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

struct Nullopt {};
inline constexpr Nullopt nullopt{};

// A value or none. Holds a plain value (default-built when there is none)
// beside a flag, rather than raw storage: the same behaviour for far less
// code, and an Optional of a plain type stays plain. Reading the value of an
// empty one gives that default value; value() throws instead.
template <class T>
class Optional {
 public:
  Optional() = default;
  Optional(Nullopt) {}                                                     // NOLINT: implicit, like std::nullopt
  Optional(const T& value) : value_(value), has_value_(true) {}            // NOLINT: implicit by design
  Optional(T&& value) : value_(quarvel::move(value)), has_value_(true) {}  // NOLINT: implicit by design
  // A value that makes a T (a literal for an Optional<String>).
  template <class Value>
  requires(std::is_constructible_v<T, const Value&> && !std::is_same_v<Value, Optional> &&
           !std::is_same_v<Value, Nullopt>) Optional(const Value& value)
      : value_(value), has_value_(true) {}  // NOLINT: implicit by design
  Optional& operator=(Nullopt) {
    reset();
    return *this;
  }

  bool has_value() const { return has_value_; }
  explicit operator bool() const { return has_value_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() {
    if (!has_value_) buffer::throw_bad_access();
    return value_;
  }
  const T& value() const {
    if (!has_value_) buffer::throw_bad_access();
    return value_;
  }
  T value_or(const T& fallback) const { return has_value_ ? value_ : fallback; }
  T& emplace() {
    value_ = T();
    has_value_ = true;
    return value_;
  }
  void reset() {
    value_ = T();
    has_value_ = false;
  }

 private:
  T value_{};
  bool has_value_ = false;
};

template <class T>
bool operator==(const Optional<T>& a, const Optional<T>& b) {
  return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
}
template <class T, class Value>
bool operator==(const Optional<T>& a, const Value& b) {
  return a.has_value() && *a == b;
}

}  // namespace quarvel
