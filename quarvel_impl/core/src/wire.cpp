#include "wire.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quarvel {

namespace {

enum InputKind : uint8_t { kInIdent = 0, kInPunct = 1, kInLiteral = 2, kInGroup = 3 };
enum OutputKind : uint8_t {
  kOutIdent = 0,
  kOutPunct = 1,
  kOutLiteral = 2,
  kOutGroupOpen = 3,
  kOutGroupClose = 4,
  kOutInputTree = 5,
};

// Reads little-endian values from a byte buffer; every read is bounds-checked
// and a failed read leaves the reader failed for good.
class Reader {
 public:
  Reader(const uint8_t* data, size_t len) : data_(data), len_(data ? len : 0) {}

  bool failed() const { return failed_; }
  bool at_end() const { return pos_ == len_; }
  size_t remaining() const { return len_ - pos_; }

  uint8_t u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  // A u32 length followed by that many bytes of text.
  std::string_view text() {
    uint32_t n = u32();
    if (!need(n)) return {};
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  bool need(size_t n) {
    if (failed_ || n > len_ - pos_) {
      failed_ = true;
      return false;
    }
    return true;
  }

  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Bytes per token that the encoded buffers take on average, with room to spare.
constexpr size_t kEncodedBytesPerToken = 12;

// Appends little-endian values to a byte buffer. Writes go through a raw
// position into a buffer grown ahead of them: much cheaper than a push_back
// per byte, and encode_output writes every output token.
class Writer {
 public:
  // `expected` is a guess of the final size; the buffer still grows past it.
  explicit Writer(size_t expected) : buf_(expected) {}

  void u8(uint8_t v) { *room(1) = v; }
  void u32(uint32_t v) {
    uint8_t* p = room(4);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
  void text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
  }
  std::vector<uint8_t> take() {
    buf_.resize(used_);
    return std::move(buf_);
  }

 private:
  // The next `n` bytes of the buffer, which now count as written.
  uint8_t* room(size_t n) {
    if (buf_.size() - used_ < n) buf_.resize(std::max(buf_.size() * 2, used_ + n));
    uint8_t* p = buf_.data() + used_;
    used_ += n;
    return p;
  }

  std::vector<uint8_t> buf_;  // bytes past used_ are not written yet
  size_t used_ = 0;
};

bool is_punct_char(uint8_t c) {
  return c != 0 && std::string_view("+-*/%^!&|=<>@.,;:#$?~'").find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads one input token (without its contents) for stream slot `index`.
std::optional<Token> read_input_token(Reader& r, uint32_t index) {
  Token t;
  t.span = Span::of_input(index);
  t.origin = index;
  switch (r.u8()) {
    case kInIdent:
      t.kind = TokenKind::Ident;
      t.text = r.text();
      if (t.text.empty()) return std::nullopt;
      break;
    case kInPunct: {
      t.kind = TokenKind::Punct;
      uint8_t c = r.u8();
      uint8_t spacing = r.u8();
      if (!is_punct_char(c) || spacing > 1) return std::nullopt;
      t.punct = static_cast<char>(c);
      t.spacing = spacing == 1 ? Spacing::Joint : Spacing::Alone;
      break;
    }
    case kInLiteral:
      t.kind = TokenKind::Literal;
      t.text = r.text();
      if (t.text.empty()) return std::nullopt;
      break;
    case kInGroup: {
      t.kind = TokenKind::Group;
      uint8_t d = r.u8();
      if (d > 3) return std::nullopt;
      t.delimiter = static_cast<Delimiter>(d);
      t.group_len = r.u32();
      t.open_span = Span::of_input(index, Span::Part::Open);
      t.close_span = Span::of_input(index, Span::Part::Close);
      break;
    }
    default: return std::nullopt;
  }
  if (r.failed()) return std::nullopt;
  return t;
}

// True when the output token is an unchanged copy of its input origin. For a
// group this compares the header only; `origin` vouches for the contents.
bool same_as_origin(const Token& t, const TokenStream& input) {
  if (t.origin == kNoOrigin || t.origin >= input.size()) return false;
  const Token& in = input[t.origin];
  if (t.kind != in.kind) return false;
  switch (t.kind) {
    case TokenKind::Ident:
    case TokenKind::Literal: return t.text == in.text;
    case TokenKind::Punct: return t.punct == in.punct && t.spacing == in.spacing;
    case TokenKind::Group: return t.delimiter == in.delimiter && t.group_len == in.group_len;
  }
  return false;
}

// The span argument of an InputTree record for `t`, or nullopt when the
// tree's spans cannot be expressed by cloning the origin (a group whose
// three spans differ from each other and from the origin's own).
std::optional<uint32_t> input_tree_span(const Token& t) {
  const Span own = Span::of_input(t.origin);
  if (!t.is_group()) return t.span == own ? kKeepSpan : t.span.raw();
  if (t.span == own && t.open_span == Span::of_input(t.origin, Span::Part::Open) &&
      t.close_span == Span::of_input(t.origin, Span::Part::Close)) {
    return kKeepSpan;
  }
  if (t.open_span == t.span && t.close_span == t.span) return t.span.raw();
  return std::nullopt;
}

void write_fresh(Writer& w, const Token& t) {
  switch (t.kind) {
    case TokenKind::Ident:
      w.u8(kOutIdent);
      w.u32(t.span.raw());
      w.text(t.text);
      break;
    case TokenKind::Punct:
      w.u8(kOutPunct);
      w.u32(t.span.raw());
      w.u8(static_cast<uint8_t>(t.punct));
      w.u8(t.spacing == Spacing::Joint ? 1 : 0);
      break;
    case TokenKind::Literal:
      w.u8(kOutLiteral);
      w.u32(t.span.raw());
      w.text(t.text);
      break;
    case TokenKind::Group:
      w.u8(kOutGroupOpen);
      w.u32(t.span.raw());
      w.u8(static_cast<uint8_t>(t.delimiter));
      break;
  }
}

}  // namespace

std::optional<TokenStream> decode_input(const uint8_t* data, size_t len) {
  Reader r(data, len);
  const uint32_t count = r.u32();
  if (r.failed() || count > kMaxInputTokens) return std::nullopt;
  // Every token takes at least three bytes, so a larger count cannot be honest.
  if (count > r.remaining() / 3) return std::nullopt;

  TokenStream ts;
  ts.reserve(count);
  // Ends (exclusive slot indices) of the groups enclosing the next token.
  std::vector<uint32_t> open_ends;
  for (uint32_t i = 0; i < count; ++i) {
    while (!open_ends.empty() && open_ends.back() == i) open_ends.pop_back();
    std::optional<Token> t = read_input_token(r, i);
    if (!t) return std::nullopt;
    if (t->is_group()) {
      const uint32_t limit = open_ends.empty() ? count : open_ends.back();
      if (t->group_len > limit - i - 1) return std::nullopt;
      open_ends.push_back(i + 1 + t->group_len);
    }
    ts.push(std::move(*t));
  }
  if (!r.at_end()) return std::nullopt;
  return ts;
}

std::vector<uint8_t> encode_output(const TokenStream& output, const TokenStream& input) {
  Writer w(output.size() * kEncodedBytesPerToken);
  const uint32_t size = static_cast<uint32_t>(output.size());
  // Ends of the fresh groups still open; a malformed length is clamped to
  // its enclosing group so the walk stays in range.
  std::vector<uint32_t> open_ends;
  uint32_t i = 0;
  while (i < size) {
    const Token& t = output[i];
    const uint32_t limit = open_ends.empty() ? size : open_ends.back();
    const uint32_t tree_end = t.is_group() ? i + 1 + std::min(t.group_len, limit - i - 1) : i + 1;
    std::optional<uint32_t> reuse_span;
    if (same_as_origin(t, input)) reuse_span = input_tree_span(t);
    if (reuse_span) {
      w.u8(kOutInputTree);
      w.u32(t.origin);
      w.u32(*reuse_span);
      i = tree_end;
    } else {
      write_fresh(w, t);
      ++i;
      if (t.is_group()) open_ends.push_back(tree_end);
    }
    while (!open_ends.empty() && open_ends.back() <= i) {
      w.u8(kOutGroupClose);
      open_ends.pop_back();
    }
  }
  return w.take();
}

std::vector<uint8_t> encode_input(const TokenStream& ts) {
  Writer w(4 + ts.size() * kEncodedBytesPerToken);
  w.u32(static_cast<uint32_t>(ts.size()));
  for (const Token& t : ts) {
    switch (t.kind) {
      case TokenKind::Ident:
        w.u8(kInIdent);
        w.text(t.text);
        break;
      case TokenKind::Punct:
        w.u8(kInPunct);
        w.u8(static_cast<uint8_t>(t.punct));
        w.u8(t.spacing == Spacing::Joint ? 1 : 0);
        break;
      case TokenKind::Literal:
        w.u8(kInLiteral);
        w.text(t.text);
        break;
      case TokenKind::Group:
        w.u8(kInGroup);
        w.u8(static_cast<uint8_t>(t.delimiter));
        w.u32(t.group_len);
        break;
    }
  }
  return w.take();
}

}  // namespace quarvel
