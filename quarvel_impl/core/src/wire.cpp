#include "wire.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "containers.h"

namespace quarvel {

namespace {

// Whether the machine stores words little-endian, as the buffers do: the
// compilers the core is built with say so (MSVC only targets such machines).
#if defined(_MSC_VER) || (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

// The record of a fresh token has the number of its TokenKind.
static_assert(static_cast<uint8_t>(TokenKind::Ident) == kOutIdent &&
              static_cast<uint8_t>(TokenKind::Punct) == kOutPunct &&
              static_cast<uint8_t>(TokenKind::Literal) == kOutLiteral &&
              static_cast<uint8_t>(TokenKind::Group) == kOutGroupOpen);

// The characters a punct token may be.
constexpr StringView kPunctChars = "+-*/%^!&|=<>@.,;:#$?~'";

// Whether each byte value is a character a punct token may be.
struct PunctChars {
  bool of[256];
};

constexpr PunctChars make_punct_chars() {
  PunctChars chars{};
  for (char c : kPunctChars) chars.of[static_cast<unsigned char>(c)] = true;
  return chars;
}

constexpr PunctChars kIsPunctChar = make_punct_chars();

// The little-endian u32 at `p`, which has four bytes to read.
QUARVEL_INLINE uint32_t get_u32(const uint8_t* p) {
  uint32_t v = 0;
  if constexpr (kLittleEndian) {
    std::memcpy(&v, p, 4);
  } else {
    v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
  }
  return v;
}

// The buffer that records are written into: from std::malloc, grown
// as needed, freed with this object unless it has been taken. Records are
// written through a plain position kept by the caller (see put_*), which the
// compiler can hold in a register: byte stores through a member would make
// it reload every member after each store.
class OutputBuffer {
 public:
  explicit OutputBuffer(size_t expected) : capacity_(expected == 0 ? 1 : expected) {
    begin_ = static_cast<uint8_t*>(std::malloc(capacity_));
    if (!begin_) throw std::bad_alloc();
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { std::free(begin_); }

  uint8_t* begin() const { return begin_; }
  uint8_t* end() const { return begin_ + capacity_; }
  // Grows the buffer to take `n` more bytes at `pos`; returns where `pos` now is.
  uint8_t* grow(uint8_t* pos, size_t n) {
    const auto used = static_cast<size_t>(pos - begin_);
    const size_t capacity = 2 * capacity_ > used + n ? 2 * capacity_ : used + n;
    auto* bigger = static_cast<uint8_t*>(std::realloc(begin_, capacity));
    if (!bigger) throw std::bad_alloc();
    begin_ = bigger;
    capacity_ = capacity;
    return bigger + used;
  }
  // Hands over the buffer, which the caller then frees with std::free.
  uint8_t* take() {
    uint8_t* buffer = begin_;
    begin_ = nullptr;
    return buffer;
  }

 private:
  uint8_t* begin_ = nullptr;
  size_t capacity_;
};

QUARVEL_INLINE uint8_t* put_u8(uint8_t* pos, uint8_t v) {
  *pos = v;
  return pos + 1;
}

// Little-endian: one store where the machine is, four byte stores elsewhere.
QUARVEL_INLINE uint8_t* put_u32(uint8_t* pos, uint32_t v) {
  if constexpr (kLittleEndian) {
    std::memcpy(pos, &v, 4);
  } else {
    pos[0] = static_cast<uint8_t>(v);
    pos[1] = static_cast<uint8_t>(v >> 8);
    pos[2] = static_cast<uint8_t>(v >> 16);
    pos[3] = static_cast<uint8_t>(v >> 24);
  }
  return pos + 4;
}

// The length and the text; needs room for max(size, kInlineCapacity) bytes
// after the length (see TokenText::copy_padded).
QUARVEL_INLINE uint8_t* put_text(uint8_t* pos, const TokenText& text) {
  pos = put_u32(pos, static_cast<uint32_t>(text.size()));
  text.copy_padded(reinterpret_cast<char*>(pos));
  return pos + text.size();
}

// The most a token's record takes: a fresh identifier or literal (kind, span,
// length) and its text, written padded; a group's open and close records
// take less, and an input tree record stands for at least one token.
constexpr size_t kMaxRecordOverhead = 9;
constexpr size_t kMaxShortRecord = kMaxRecordOverhead + TokenText::kInlineCapacity;
QUARVEL_INLINE size_t record_room(const Token& t) {
  const size_t text = t.text.size();
  return text > TokenText::kInlineCapacity ? kMaxRecordOverhead + text : kMaxShortRecord;
}

// A guess of the encoded size: most output tokens are short identifiers and puncts.
constexpr size_t kEncodedBytesPerOutputToken = 16;

// Appends the identifier or literal `text` of input slot `index` to `ts`;
// `readable` bytes of the buffer start at the text. A short text is taken in
// one copy of fixed size where the buffer has that many bytes left.
QUARVEL_INLINE Token& push_text_token(TokenStream& ts, TokenKind kind, StringView text, size_t readable,
                                      uint32_t index) {
  if (text.size() <= TokenText::kInlineCapacity && readable >= TokenText::kInlineCapacity) {
    return ts.emplace(kind, Delimiter::None, Spacing::Alone, '\0', 0U, Span::of_input(index), Span(), Span(),
                      TokenText::Padded{text.data(), text.size()});
  }
  Token& t = ts.push_new();
  t.kind = kind;
  t.span = Span::of_input(index);
  t.text = text;
  return t;
}

// Reads the input token at `p` (without its contents), moves `p` past it and
// appends the token to `ts` for stream slot `index`; false when the bytes
// before `end` do not hold a well-formed token. Every read is checked
// against the bytes left.
QUARVEL_INLINE bool read_input_token(const uint8_t*& p, const uint8_t* end, uint32_t index, TokenStream& ts) {
  const auto left = static_cast<size_t>(end - p);
  if (left == 0) return false;
  const uint8_t kind = p[0];
  const Span span = Span::of_input(index);
  switch (kind) {
    case kInIdent:
    case kInLiteral: {
      // The kind, a u32 length and that many bytes of text, at least one.
      if (left < 5) return false;
      const uint32_t size = get_u32(p + 1);
      if (size == 0 || size > left - 5) return false;
      const StringView text(reinterpret_cast<const char*>(p + 5), size);
      p += 5 + size;
      const TokenKind token_kind = kind == kInIdent ? TokenKind::Ident : TokenKind::Literal;
      push_text_token(ts, token_kind, text, left - 5, index).origin = index;
      return true;
    }
    case kInPunct: {
      // The kind, the character and the spacing.
      if (left < 3) return false;
      const uint8_t c = p[1];
      const uint8_t spacing = p[2];
      if (!kIsPunctChar.of[c] || spacing > 1) return false;
      p += 3;
      const Spacing s = spacing == 1 ? Spacing::Joint : Spacing::Alone;
      ts.emplace(TokenKind::Punct, Delimiter::None, s, static_cast<char>(c), span, Span(), Span()).origin = index;
      return true;
    }
    case kInGroup: {
      // The kind, the delimiter and a u32 number of tokens inside.
      if (left < 6) return false;
      const uint8_t d = p[1];
      const uint32_t group_len = get_u32(p + 2);
      if (d > 3) return false;
      p += 6;
      Token& t = ts.emplace(TokenKind::Group, static_cast<Delimiter>(d), Spacing::Alone, '\0', span,
                            Span::of_input(index, Span::Part::Open), Span::of_input(index, Span::Part::Close));
      t.group_len = group_len;
      t.origin = index;
      return true;
    }
    default: return false;
  }
}

// Whether two token texts are the same: of equal length, compared by the
// library's call alone.
QUARVEL_INLINE bool same_text(const TokenText& a, StringView b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), b.size()) == 0;
}

// True when the output token is an unchanged copy of its input origin. For a
// group this compares the header only; `origin` vouches for the contents.
QUARVEL_INLINE bool same_as_origin(const Token& t, const TokenStream& input) {
  if (t.origin == kNoOrigin || t.origin >= input.size()) return false;
  const Token& in = input[t.origin];
  if (t.kind != in.kind) return false;
  switch (t.kind) {
    case TokenKind::Ident:
    case TokenKind::Literal: return same_text(t.text, in.text.view());
    case TokenKind::Punct: return t.punct == in.punct && t.spacing == in.spacing;
    case TokenKind::Group: return t.delimiter == in.delimiter && t.group_len == in.group_len;
  }
  return false;
}

// Sets `span` to the span argument of an InputTree record for `t`; false
// when the tree's spans cannot be expressed by cloning the origin (a group
// whose three spans differ from each other and from the origin's own).
QUARVEL_INLINE bool input_tree_span(const Token& t, uint32_t& span) {
  const Span own = Span::of_input(t.origin);
  if (!t.is_group()) {
    span = t.span == own ? kKeepSpan : t.span.raw();
    return true;
  }
  if (t.span == own && t.open_span == Span::of_input(t.origin, Span::Part::Open) &&
      t.close_span == Span::of_input(t.origin, Span::Part::Close)) {
    span = kKeepSpan;
    return true;
  }
  span = t.span.raw();
  return t.open_span == t.span && t.close_span == t.span;
}

// The identifier texts sent so far in one output, each under the number of
// its Ident record, so that a text that comes again is sent as that number
// (an IdentAgain record). An open-addressing table of fixed size: once it
// holds kMaxKept texts, further new texts are sent as Ident records without
// being kept, so it never grows and every probe ends.
class SentIdents {
 public:
  explicit SentIdents(const TokenStream& output) : output_(output) {}

  // The number of an earlier Ident record with the text of output token
  // `token_index`, or kNew when the token goes out as the next Ident record.
  QUARVEL_INLINE uint32_t find_or_add(uint32_t token_index) {
    const StringView text = output_[token_index].text.view();
    const uint32_t hash = hash_of(text);
    for (uint32_t slot = hash % kSlots;; slot = (slot + 1) % kSlots) {
      if (number_plus_one_[slot] == 0) {
        if (kept_ < kMaxKept) {
          hash_[slot] = hash;
          token_[slot] = token_index;
          number_plus_one_[slot] = sent_ + 1;
          ++kept_;
        }
        ++sent_;
        return kNew;
      }
      if (hash_[slot] == hash && same_text(output_[token_[slot]].text, text)) return number_plus_one_[slot] - 1;
    }
  }

  static constexpr uint32_t kNew = 0xFFFFFFFF;

 private:
  static constexpr uint32_t kSlots = 512;           // a derive sends about 50 distinct identifiers
  static constexpr uint32_t kMaxKept = kSlots / 2;  // half full at most: probes stay short

  // Mixes the length and the first, middle and last characters of a text:
  // identifiers differ there mostly, and the text is compared anyway. (No
  // output identifier is empty; the bridge would refuse one.)
  QUARVEL_INLINE static uint32_t hash_of(StringView text) {
    const size_t n = text.size();
    if (n == 0) return 0;
    const auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i])); };
    const uint32_t mixed = static_cast<uint32_t>(n) * 0x9E3779B1U ^ at(0) * 0x85EBCA77U ^ at(n / 2) * 0xC2B2AE3DU ^
                           at(n - 1) * 0x27D4EB2FU;
    return mixed ^ (mixed >> 15);
  }

  const TokenStream& output_;
  uint32_t sent_ = 0;                      // Ident records written
  uint32_t kept_ = 0;                      // texts in the table
  uint32_t number_plus_one_[kSlots] = {};  // 0: a free slot
  uint32_t hash_[kSlots] = {};
  uint32_t token_[kSlots] = {};  // the output token whose text the slot holds
};

}  // namespace

bool decode_input(const uint8_t* data, size_t len, TokenStream& ts) {
  if (!data || len < 4) return false;
  const uint32_t count = get_u32(data);
  // Every token takes at least three bytes, so a larger count cannot be honest.
  if (count > kMaxInputTokens || count > (len - 4) / 3) return false;
  const uint8_t* p = data + 4;
  const uint8_t* const end = data + len;

  ts.reserve(count);
  // The groups enclosing the next token.
  GroupEnds open_ends;
  for (uint32_t i = 0; i < count; ++i) {
    while (!open_ends.empty() && open_ends.innermost() == i) open_ends.pop();
    if (!read_input_token(p, end, i, ts)) return false;
    const Token& t = ts[i];
    if (t.is_group()) {
      const auto limit = static_cast<uint32_t>(open_ends.empty() ? count : open_ends.innermost());
      if (t.group_len > limit - i - 1) return false;
      open_ends.push(i + 1 + t.group_len);
    }
  }
  return p == end;
}

namespace {

// True when the output token is an unchanged copy of its input origin and
// its spans can be given by an InputTree record; sets `span` to the record's
// span argument.
QUARVEL_INLINE bool reuses_input(const Token& t, const TokenStream& input, uint32_t& span) {
  return t.origin != kNoOrigin && same_as_origin(t, input) && input_tree_span(t, span);
}

// Writes the records of `output` into `buffer`; returns the bytes written.
size_t write_output(const TokenStream& output, const TokenStream& input, OutputBuffer& buffer) {
  const uint32_t size = static_cast<uint32_t>(output.size());
  // Ends of the fresh groups still open, innermost last; a malformed length
  // is clamped to its enclosing group so the walk stays in range.
  GroupEnds open_ends;
  uint32_t limit = size;  // the innermost open group's end
  SentIdents sent_idents(output);
  // The write position and the buffer's end, kept in locals (see OutputBuffer).
  uint8_t* pos = buffer.begin();
  uint8_t* end = buffer.end();
  uint32_t i = 0;
  while (i < size) {
    const Token& t = output[i];
    // Room for any record of a short text; a long text is measured.
    if (static_cast<size_t>(end - pos) < kMaxShortRecord || t.text.size() > TokenText::kInlineCapacity) {
      const size_t room = record_room(t);
      if (static_cast<size_t>(end - pos) < room) {
        pos = buffer.grow(pos, room);
        end = buffer.end();
      }
    }
    uint32_t reuse_span = 0;
    if (reuses_input(t, input, reuse_span)) {
      pos = put_u8(pos, kOutInputTree);
      pos = put_u32(pos, t.origin);
      pos = put_u32(pos, reuse_span);
      // Past the tree, clamped to the innermost open group.
      const uint32_t room_left = limit - i - 1;
      i += 1 + (t.is_group() ? (t.group_len < room_left ? t.group_len : room_left) : 0);
    } else if (const uint32_t earlier = t.is_ident() ? sent_idents.find_or_add(i) : SentIdents::kNew;
               earlier != SentIdents::kNew) {
      pos = put_u8(pos, kOutIdentAgain);
      pos = put_u32(pos, t.span.raw());
      pos = put_u32(pos, earlier);
      ++i;
    } else {
      pos = put_u8(pos, static_cast<uint8_t>(t.kind));
      pos = put_u32(pos, t.span.raw());
      // Puncts first, the most frequent tokens, then texts.
      if (t.kind == TokenKind::Punct) {
        pos = put_u8(pos, static_cast<uint8_t>(t.punct));
        pos = put_u8(pos, static_cast<uint8_t>(t.spacing));  // 0 alone, 1 joint, as Spacing numbers them
      } else if (t.kind != TokenKind::Group) {
        pos = put_text(pos, t.text);
      } else {
        pos = put_u8(pos, static_cast<uint8_t>(t.delimiter));
        const uint32_t room_left = limit - i - 1;
        limit = i + 1 + (t.group_len < room_left ? t.group_len : room_left);
        open_ends.push(limit);
      }
      ++i;
    }
    while (limit <= i && !open_ends.empty()) {
      if (pos == end) {
        pos = buffer.grow(pos, 1);
        end = buffer.end();
      }
      pos = put_u8(pos, kOutGroupClose);
      open_ends.pop();
      limit = static_cast<uint32_t>(open_ends.empty() ? size : open_ends.innermost());
    }
  }
  return static_cast<size_t>(pos - buffer.begin());
}

}  // namespace

uint8_t* encode_output_malloc(const TokenStream& output, const TokenStream& input, size_t& len) {
  OutputBuffer buffer(output.size() * kEncodedBytesPerOutputToken);
  len = write_output(output, input, buffer);
  return buffer.take();
}

}  // namespace quarvel
