// Token model of the core: a flat, pre-order list of token trees with span handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "containers.h"
#include "syntax/inline.h"

namespace quarvel {

// A handle to a span. The core never sees real spans: a handle is either the
// macro call site or names one input token (by its flat pre-order index) and,
// for a group, which part of it is meant. The bridge maps handles back.
//
// A handle that names an input token may also ask for that token's location
// only (`location_only`): the name resolution (hygiene) then stays that of
// what the token is made from, the call site for a token the core creates and
// the input token for a copy of one. Generated names such as `self`, or a
// copy of a field's name standing for its binding, so resolve where they are
// declared, also when the user's token they point at came from elsewhere (a
// macro's invocation), while diagnostics still point at the user's token.
//
// A handle may instead ask for the location with the names in it resolved at
// the macro's mixed site (`mixed_site_resolution`): local variables of the
// user's code are then not visible, and the compiler offers no similarly
// named local as a replacement for the whole spanned token.
class Span {
 public:
  enum class Part : uint8_t { Whole = 0, Open = 1, Close = 2 };

  constexpr Span() = default;
  static constexpr Span call_site() { return Span(); }
  static constexpr Span of_input(uint32_t index, Part part = Part::Whole) {
    return Span(index * 3 + static_cast<uint32_t>(part) + 1);
  }
  static constexpr Span from_raw(uint32_t raw) { return Span(raw); }

  constexpr bool is_call_site() const { return location() == 0; }
  // This span's location alone (see above).
  constexpr Span location_only() const { return is_call_site() ? *this : Span(raw_ | kLocationOnly); }
  constexpr bool is_location_only() const { return (raw_ & kLocationOnly) != 0; }
  // This span's location, names resolved at the mixed site (see above).
  constexpr Span mixed_site_resolution() const { return Span(location() | kMixedSite); }
  // Only meaningful when !is_call_site().
  constexpr uint32_t input_index() const { return (location() - 1) / 3; }
  constexpr Part part() const { return static_cast<Part>((location() - 1) % 3); }
  constexpr uint32_t raw() const { return raw_; }

  friend constexpr bool operator==(Span, Span) = default;

  // Set in a raw handle that asks for the location alone, or for mixed-site
  // resolution; input handles stay below both (see kMaxInputTokens).
  static constexpr uint32_t kLocationOnly = 0x80000000U;
  static constexpr uint32_t kMixedSite = 0x40000000U;

 private:
  constexpr explicit Span(uint32_t raw) : raw_(raw) {}
  constexpr uint32_t location() const { return raw_ & ~(kLocationOnly | kMixedSite); }
  uint32_t raw_ = 0;
};

// Largest number of input tokens the core accepts; keeps span handles in range.
inline constexpr uint32_t kMaxInputTokens = 100'000'000;
inline constexpr uint32_t kNoOrigin = UINT32_MAX;

// The text of an identifier or literal. Texts up to kInlineCapacity bytes
// (nearly every identifier and most literals) live inside the object, so
// copying a token, which the template builder does for every token it places,
// costs no allocation; longer texts are kept on the heap. Reads like a
// StringView.
class TokenText {
 public:
  // Compares short texts (identifiers, mostly) eight bytes at a time rather
  // than by a call to memcmp, which costs more than the comparison itself.
  static bool same_bytes(StringView a, StringView b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n > kShortCompare) return std::memcmp(x, y, n) == 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t u = 0;
      uint64_t v = 0;
      std::memcpy(&u, x + i, 8);
      std::memcpy(&v, y + i, 8);
      if (u != v) return false;
    }
    for (; i < n; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }

  static constexpr size_t kInlineCapacity = 28;
  static constexpr size_t kShortCompare = 16;

  // A text of at most kInlineCapacity bytes at the start of a buffer that
  // holds at least kInlineCapacity bytes (a word of a longer text, say): it
  // is taken in one copy of fixed size. The bytes after the text come along
  // unread.
  struct Padded {
    const char* bytes;
    size_t size;
  };

  TokenText() = default;
  QUARVEL_INLINE explicit TokenText(Padded padded) : size_(static_cast<uint32_t>(padded.size)) {
    std::memcpy(inline_, padded.bytes, kInlineCapacity);
  }
  TokenText(StringView s) { assign(s); }                  // NOLINT: implicit by design, like std::string
  TokenText(const char* s) : TokenText(StringView(s)) {}  // NOLINT
  QUARVEL_INLINE TokenText(const TokenText& other) { copy_from(other); }
  QUARVEL_INLINE TokenText(TokenText&& other) noexcept { take(other); }
  TokenText& operator=(const TokenText& other) {
    if (this != &other) {
      release();
      copy_from(other);
    }
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  TokenText& operator=(StringView s) {
    if (!heap_ && s.size() <= kInlineCapacity) {
      // The common case, a short text replacing an inline one; memmove
      // because `s` may point into this text.
      if (!s.empty()) std::memmove(inline_, s.data(), s.size());
      size_ = static_cast<uint32_t>(s.size());
      return *this;
    }
    // `s` may point into this text: build the new value before releasing.
    TokenText copy(s);
    return *this = quarvel::move(copy);
  }
  TokenText& operator=(const char* s) { return *this = StringView(s); }
  // Sets a text that is still empty, as a new token's is: nothing to release.
  QUARVEL_INLINE void assign_fresh(StringView s) {
    if (s.size() <= kInlineCapacity) {
      size_ = static_cast<uint32_t>(s.size());
      if (!s.empty()) std::memcpy(inline_, s.data(), s.size());
    } else {
      *this = s;
    }
  }
  QUARVEL_INLINE ~TokenText() { delete[] heap_; }

  QUARVEL_INLINE const char* data() const { return heap_ ? heap_ : inline_; }
  QUARVEL_INLINE size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data()[i]; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  QUARVEL_INLINE StringView view() const { return {data(), size_}; }
  // Copies the text to `out`, which must have room for at least
  // max(size(), kInlineCapacity) bytes: a short text is copied as its whole
  // inline buffer, a copy of fixed size that needs no call.
  QUARVEL_INLINE void copy_padded(char* out) const {
    if (heap_) {
      std::memcpy(out, heap_, size_);
    } else {
      std::memcpy(out, inline_, kInlineCapacity);
    }
  }
  String str() const { return String(view()); }
  operator StringView() const { return view(); }  // NOLINT: implicit by design
  operator String() const { return str(); }       // NOLINT: implicit by design
  template <class Text>
  requires requires { typename Text::allocator_type; }
  operator Text() const {  // NOLINT: to a standard string, for tests and tools
    return Text(data(), size());
  }

  // Texts of different lengths, most of those compared, differ without a
  // call of the byte comparison.
  friend bool operator==(const TokenText& a, const TokenText& b) {
    return a.size_ == b.size_ && same_bytes(a.view(), b.view());
  }
  friend bool operator==(const TokenText& a, StringView b) { return a.size_ == b.size() && same_bytes(a.view(), b); }
  // Compared as it is read, without measuring `b` first: most comparisons
  // end at the first byte.
  friend bool operator==(const TokenText& a, const char* b) {
    const char* x = a.data();
    for (size_t i = 0; i < a.size_; ++i) {
      if (b[i] == '\0' || x[i] != b[i]) return false;
    }
    return b[a.size_] == '\0';
  }
  // Writes to any output stream (for test messages) without this header
  // pulling in the stream library.
  template <class Stream>
  friend auto operator<<(Stream& os, const TokenText& t) -> decltype(os << StringView()) {
    return os << t.view();
  }
  friend String operator+(StringView a, const TokenText& b) {
    String out(a);
    out += b.view();
    return out;
  }
  friend String operator+(const TokenText& a, StringView b) {
    String out(a.view());
    out += b;
    return out;
  }

 private:
  void assign(StringView s) {
    // The length is kept in 32 bits; a longer text fails like an allocation
    // (the C entry catches it).
    if (s.size() > UINT32_MAX) throw std::bad_alloc();
    char* target = inline_;
    if (s.size() > kInlineCapacity) {
      heap_ = new char[s.size()];
      target = heap_;
    }
    // Set after the allocation, so a failed one leaves an empty text.
    size_ = static_cast<uint32_t>(s.size());
    if (!s.empty()) std::memcpy(target, s.data(), s.size());
  }
  // An inline text is copied as the whole fixed-size buffer: cheaper than a
  // copy of just its bytes, whose length the compiler does not know.
  QUARVEL_INLINE void copy_from(const TokenText& other) {
    if (other.heap_) {
      assign(other.view());
    } else {
      size_ = other.size_;
      std::memcpy(inline_, other.inline_, kInlineCapacity);
    }
  }
  QUARVEL_INLINE void take(TokenText& other) {
    size_ = other.size_;
    heap_ = other.heap_;
    if (!heap_) std::memcpy(inline_, other.inline_, kInlineCapacity);
    other.heap_ = nullptr;
    other.size_ = 0;
  }
  void release() {
    delete[] heap_;
    heap_ = nullptr;
    size_ = 0;
  }

  char* heap_ = nullptr;  // owned, when the text is longer than kInlineCapacity
  uint32_t size_ = 0;
  char inline_[kInlineCapacity] = {};
};

enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };

// One token tree node. A group is followed, in the owning stream, by the
// `group_len` tokens of its contents (nested groups included), so a subtree is
// the contiguous run [i, i + 1 + group_len).
struct Token {
  TokenKind kind = TokenKind::Ident;
  Delimiter delimiter = Delimiter::None;  // groups only
  Spacing spacing = Spacing::Alone;       // puncts only
  char punct = 0;                         // puncts only
  uint32_t group_len = 0;                 // groups only
  Span span;                              // the whole token or group
  Span open_span;                         // groups only
  Span close_span;                        // groups only
  // Index of the input token this token is an unchanged copy of (with its
  // whole subtree, for a group), or kNoOrigin. Lets the bridge reuse the
  // compiler's own token instead of rebuilding it.
  uint32_t origin = kNoOrigin;
  // Identifier text (a raw identifier keeps its `r#`) or literal source text.
  TokenText text;

  // Copies, moves and destruction are left to the compiler (the text's own
  // copy stays inlined into them): forced inline at every use they grew each
  // record that holds a token and each place that copies one, 0.5% of the
  // core's compile for 0.3% of a derive's run.
  Token() = default;
  // A token of the template builder, every field given: it is built with one
  // store per field, where a default token filled in would take most twice.
  QUARVEL_INLINE Token(TokenKind kind, Delimiter delimiter, Spacing spacing, char punct, uint32_t group_len, Span span,
                       Span open_span, Span close_span, TokenText::Padded text)
      : kind(kind),
        delimiter(delimiter),
        spacing(spacing),
        punct(punct),
        group_len(group_len),
        span(span),
        open_span(open_span),
        close_span(close_span),
        text(text) {}
  // The same for a token without text (a punct or a group, its length set
  // when it closes).
  QUARVEL_INLINE Token(TokenKind kind, Delimiter delimiter, Spacing spacing, char punct, Span span, Span open_span,
                       Span close_span)
      : kind(kind),
        delimiter(delimiter),
        spacing(spacing),
        punct(punct),
        span(span),
        open_span(open_span),
        close_span(close_span) {}

  QUARVEL_INLINE bool is_ident() const { return kind == TokenKind::Ident; }
  QUARVEL_INLINE bool is_ident(StringView t) const { return kind == TokenKind::Ident && text == t; }
  bool is_punct() const { return kind == TokenKind::Punct; }
  QUARVEL_INLINE bool is_punct(char c) const { return kind == TokenKind::Punct && punct == c; }
  bool is_literal() const { return kind == TokenKind::Literal; }
  QUARVEL_INLINE bool is_group() const { return kind == TokenKind::Group; }
  bool is_group(Delimiter d) const { return kind == TokenKind::Group && delimiter == d; }
  // A group in parentheses, brackets or braces (not an invisible one).
  bool is_delimited_group() const { return kind == TokenKind::Group && delimiter != Delimiter::None; }
  bool is_raw_ident() const { return is_ident() && text.size() > 2 && text[0] == 'r' && text[1] == '#'; }
  bool is_joint() const { return spacing == Spacing::Joint; }
  // Number of stream slots this tree occupies.
  QUARVEL_INLINE uint32_t tree_size() const { return kind == TokenKind::Group ? group_len + 1 : 1; }
};

// A half-open range of indices into one TokenStream, covering whole trees.
struct TokenRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool empty() const { return begin >= end; }
  uint32_t size() const { return end > begin ? end - begin : 0; }
};

// An owning, flat token stream. Appending is the only mutation; group
// lengths are fixed when a group is closed.
//
// The tokens live in a buffer of its own rather than a std::vector: every
// output token is appended one at a time, and this way the append that has
// room is a few inline instructions, with growth kept out of line.
class TokenStream {
 public:
  TokenStream() = default;
  TokenStream(const TokenStream& other);
  TokenStream(TokenStream&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  TokenStream& operator=(const TokenStream& other);
  TokenStream& operator=(TokenStream&& other) noexcept;
  ~TokenStream() { release(); }

  QUARVEL_INLINE size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  QUARVEL_INLINE const Token& operator[](size_t i) const { return data_[i]; }
  QUARVEL_INLINE Token& operator[](size_t i) { return data_[i]; }
  const Token* data() const { return data_; }
  const Token* begin() const { return data_; }
  const Token* end() const { return data_ + size_; }
  const Token& back() const { return data_[size_ - 1]; }
  TokenRange whole() const { return {0, static_cast<uint32_t>(size_)}; }
  void reserve(size_t n) {
    if (n > capacity_) reallocate(n);
  }
  // Makes room for `n` more tokens, growing geometrically so that repeated
  // calls on one stream stay linear.
  QUARVEL_INLINE void reserve_more(size_t n) {
    if (n > capacity_ - size_) grow(n);
  }

  // Appends a default token and returns it, to be filled in place.
  // Always inlined: it is the step of every token the derive builds.
  QUARVEL_INLINE Token& push_new() {
    if (size_ == capacity_) grow(1);
    Token* t = new (data_ + size_) Token;
    ++size_;
    return *t;
  }
  void push(const Token& t) {
    if (size_ == capacity_) return push_after_growing(t);
    new (data_ + size_) Token(t);
    ++size_;
  }
  void ident(StringView text, Span span) {
    Token& t = push_new();
    t.kind = TokenKind::Ident;
    t.span = span;
    t.text.assign_fresh(text);
  }
  void punct(char c, Spacing spacing, Span span) {
    Token& t = push_new();
    t.kind = TokenKind::Punct;
    t.punct = c;
    t.spacing = spacing;
    t.span = span;
  }
  // Appends a token built from the arguments of one of Token's constructors.
  template <class... Fields>
  QUARVEL_INLINE Token& emplace(const Fields&... fields) {
    if (size_ == capacity_) grow(1);
    Token* t = new (data_ + size_) Token(fields...);
    ++size_;
    return *t;
  }
  // Pushes the puncts of an operator such as "::" or "->", all but the last joint.
  void puncts(StringView op, Span span);
  void literal(StringView text, Span span) {
    Token& t = push_new();
    t.kind = TokenKind::Literal;
    t.span = span;
    t.text.assign_fresh(text);
  }
  // Opens a group; returns the handle to pass to close_group.
  size_t open_group(Delimiter d, Span span) { return open_group(d, span, span, span); }
  size_t open_group(Delimiter d, Span span, Span open, Span close) {
    Token& t = push_new();
    t.kind = TokenKind::Group;
    t.delimiter = d;
    t.span = span;
    t.open_span = open;
    t.close_span = close;
    return size_ - 1;
  }
  QUARVEL_INLINE void close_group(size_t handle) {
    data_[handle].group_len = static_cast<uint32_t>(size_ - handle - 1);
  }

  // Appends all of `other`.
  void append(const TokenStream& other) { append(other, other.whole()); }
  // Appends the trees of `range` in `from`.
  void append(const TokenStream& from, TokenRange range);
  // Appends the one tree starting at index `i` of `from`.
  void append_tree(const TokenStream& from, uint32_t i);

 private:
  // The room a stream takes when it first grows: most streams the derive
  // builds (arguments, bounds, generics, arms) hold a few tokens to a few
  // dozen, and starting there spares them the first reallocations.
  static constexpr size_t kFirstCapacity = 16;

  void grow(size_t more);
  void reallocate(size_t capacity);
  void push_after_growing(const Token& t);
  void release();

  Token* data_ = nullptr;  // capacity_ slots, the first size_ of them built
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The ends (exclusive slot indices) of the groups open at a point of a walk
// over a stream, innermost last. Its steps are inlined whatever the
// optimisation level: walks run them for every token.
class GroupEnds {
 public:
  GroupEnds() = default;
  GroupEnds(const GroupEnds&) = delete;
  GroupEnds& operator=(const GroupEnds&) = delete;
  ~GroupEnds() {
    if (ends_ != usual_) delete[] ends_;
  }

  QUARVEL_INLINE bool empty() const { return depth_ == 0; }
  QUARVEL_INLINE uint64_t innermost() const { return ends_[depth_ - 1]; }
  QUARVEL_INLINE void pop() { --depth_; }
  QUARVEL_INLINE void push(uint64_t end) {
    if (depth_ == capacity_) grow();
    ends_[depth_++] = end;
  }

 private:
  // Group nesting that declarations and the derive's output stay within:
  // the walks need no allocation up to it.
  static constexpr size_t kUsualNesting = 32;

  void grow();

  uint64_t usual_[kUsualNesting];
  uint64_t* ends_ = usual_;  // usual_ or owned; capacity_ slots, the first depth_ in use
  size_t depth_ = 0;
  size_t capacity_ = kUsualNesting;
};

// For lookahead results that may be past the end.
inline bool is_delimited_group(const Token* t) { return t && t->is_delimited_group(); }

// Index of the tree after the one starting at `i`.
QUARVEL_INLINE uint32_t next_tree(const TokenStream& ts, uint32_t i) { return i + ts[i].tree_size(); }

// The range of a group's contents.
inline TokenRange group_contents(const TokenStream& ts, uint32_t group) {
  return {group + 1, group + 1 + ts[group].group_len};
}

// The first and last top-level trees of a range (range must not be empty).
uint32_t last_tree(const TokenStream& ts, TokenRange range);

}  // namespace quarvel
