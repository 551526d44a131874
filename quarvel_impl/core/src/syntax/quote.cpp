#include "syntax/quote.h"

#include <cstring>

#include "containers.h"

namespace quarvel {

void Hole::append_stream(const Hole& h, TokenStream& out) { out.append(*static_cast<const TokenStream*>(h.value)); }

void Hole::append_token(const Hole& h, TokenStream& out) { out.push(*static_cast<const Token*>(h.value)); }

void Ident::to_tokens(TokenStream& out) const { out.ident(text, span); }

// Named, not anonymous: a unity build puts the lexer's helpers of similar
// names into the same unit.
namespace template_scan {

constexpr size_t kMaxDepth = 64;

// What a character of a template is part of. `Hash` is the punct `#`, which
// also starts a hole; `Tick` the punct `'`, which also starts a lifetime.
enum class CharKind : uint8_t { Other, Ident, Digit, Space, Punct, Hash, Tick, Open, Close };

constexpr CharKind classify(char c) {
  if (c == ' ' || c == '\n' || c == '\t' || c == '\r') return CharKind::Space;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return CharKind::Ident;
  if (c >= '0' && c <= '9') return CharKind::Digit;
  if (c == '(' || c == '[' || c == '{') return CharKind::Open;
  if (c == ')' || c == ']' || c == '}') return CharKind::Close;
  if (c == '#') return CharKind::Hash;
  if (c == '\'') return CharKind::Tick;
  if (StringView("+-*/%^!&|=<>@.,;:#$?~\\'").find(c) != StringView::npos) return CharKind::Punct;
  return CharKind::Other;
}

// The kinds of all byte values, worked out while the core compiles and
// looked up at run time: the scan asks for the kind of every character of
// every template it emits.
struct CharKinds {
  CharKind of[256];
};

constexpr CharKinds make_char_kinds() {
  CharKinds kinds{};
  for (int c = 0; c < 128; ++c) kinds.of[c] = classify(static_cast<char>(c));
  return kinds;
}

constexpr CharKinds kCharKinds = make_char_kinds();

QUARVEL_INLINE CharKind kind_of(char c) { return kCharKinds.of[static_cast<unsigned char>(c)]; }

// Whether each byte value continues a word (an identifier or a hole's name).
struct WordChars {
  bool of[256];
};

constexpr WordChars make_word_chars() {
  WordChars chars{};
  for (int c = 0; c < 128; ++c) {
    const CharKind kind = classify(static_cast<char>(c));
    chars.of[c] = kind == CharKind::Ident || kind == CharKind::Digit;
  }
  return chars;
}

constexpr WordChars kWordChars = make_word_chars();

QUARVEL_INLINE bool continues_word(char c) { return kWordChars.of[static_cast<unsigned char>(c)]; }

// The end of the word whose second character is at `p`. `bounded` says
// that the template does not end in a word, so that every word ends before
// `end` and the scan needs no check against it.
QUARVEL_INLINE const char* word_end(const char* p, const char* end, bool bounded) {
  if (bounded) {
    while (continues_word(*p)) ++p;
  } else {
    while (p != end && continues_word(*p)) ++p;
  }
  return p;
}

QUARVEL_INLINE Delimiter delimiter_of(char c) {
  switch (c) {
    case '(':
    case ')': return Delimiter::Parenthesis;
    case '[':
    case ']': return Delimiter::Bracket;
    default: return Delimiter::Brace;
  }
}

// Appends the identifier [begin, word) of the template ending at `end`.
// A short one is taken with a copy of fixed size where the template has
// that many bytes left.
QUARVEL_INLINE void push_ident(TokenStream& out, const char* begin, const char* word, const char* end, Span span) {
  const auto size = static_cast<size_t>(word - begin);
  if (size <= TokenText::kInlineCapacity && static_cast<size_t>(end - begin) >= TokenText::kInlineCapacity) {
    out.emplace(TokenKind::Ident, Delimiter::None, Spacing::Alone, '\0', 0U, span, Span(), Span(),
                TokenText::Padded{begin, size});
  } else {
    out.ident(StringView(begin, size), span);
  }
}

QUARVEL_INLINE void push_punct(TokenStream& out, char c, bool joint, Span span) {
  out.emplace(TokenKind::Punct, Delimiter::None, joint ? Spacing::Joint : Spacing::Alone, c, span, Span(), Span());
}

// Opens a group; returns its index, to be closed with TokenStream::close_group.
QUARVEL_INLINE size_t push_open(TokenStream& out, Delimiter delimiter, Span span) {
  out.emplace(TokenKind::Group, delimiter, Spacing::Alone, '\0', span, span, span);
  return out.size() - 1;
}

// Whether the `size` bytes at `a` and at `b` are the same. Names of eight to
// sixteen bytes, most hole names, are compared as two words that overlap,
// the others by the library's call.
QUARVEL_INLINE bool same_name(const char* a, const char* b, size_t size) {
  if (size < 8 || size > 16) return std::memcmp(a, b, size) == 0;
  uint64_t x[2];
  uint64_t y[2];
  std::memcpy(&x[0], a, 8);
  std::memcpy(&y[0], b, 8);
  std::memcpy(&x[1], a + size - 8, 8);
  std::memcpy(&y[1], b + size - 8, 8);
  return x[0] == y[0] && x[1] == y[1];
}

// Writes the value of the hole whose name starts at `name`, if one is
// given, and returns the end of the name. A hole is the one whose name the
// text spells out in full, not followed by more of a word. Call sites list
// their holes mostly in the order the template names them, so the search
// starts at `next`, the hole after the one filled last, and wraps around.
QUARVEL_INLINE const char* fill_hole(TokenStream& out, std::initializer_list<Hole> holes, const Hole*& next,
                                     const char* name, const char* end, bool bounded) {
  const auto left = static_cast<size_t>(end - name);
  const Hole* h = next;
  for (size_t tried = 0; tried < holes.size(); ++tried, ++h) {
    if (h == holes.end()) h = holes.begin();
    // The first letters differ for most holes a name is checked against.
    if (h->name[0] != name[0] || h->name_size > left) continue;
    const char* name_end = name + h->name_size;
    if ((name_end == end || !continues_word(*name_end)) && same_name(h->name, name, h->name_size)) {
      h->emit(*h, out);
      next = h + 1;
      return name_end;
    }
  }
  return word_end(name + 1, end, bounded);
}

}  // namespace template_scan

// Unknown characters, stray closing delimiters and groups nested too deep
// are dropped, groups left open are closed at the end; any of these makes
// the result false.
bool quote(TokenStream& out, Template t, Span span, std::initializer_list<Hole> holes) {
  using template_scan::CharKind;
  using template_scan::kind_of;
  const char* p = t.text.data();
  const char* const end = p + t.text.size();
  size_t open[template_scan::kMaxDepth];
  Delimiter open_delimiter[template_scan::kMaxDepth];
  size_t depth = 0;
  bool whole = true;
  const Hole* next_hole = holes.begin();
  const bool bounded = p != end && !template_scan::continues_word(end[-1]);
  while (p != end) {
    const char c = *p++;
    // Most characters of a template are single spaces between its tokens.
    if (c == ' ') continue;
    switch (kind_of(c)) {
      case CharKind::Space: break;
      case CharKind::Ident: {
        const char* word = template_scan::word_end(p, end, bounded);
        template_scan::push_ident(out, p - 1, word, end, span);
        p = word;
        break;
      }
      case CharKind::Hash:
        if (p != end && kind_of(*p) == CharKind::Ident) {
          // The hole `#name`.
          p = template_scan::fill_hole(out, holes, next_hole, p, end, bounded);
          break;
        }
        [[fallthrough]];
      case CharKind::Punct: {
        // Joint before more punctuation, but not before the tick of a
        // lifetime, which starts a token of its own.
        const CharKind next = p != end ? kind_of(*p) : CharKind::Other;
        template_scan::push_punct(out, c, next == CharKind::Punct || next == CharKind::Hash, span);
        break;
      }
      case CharKind::Tick: {
        // Joint before a name (a lifetime) or more punctuation.
        const CharKind next = p != end ? kind_of(*p) : CharKind::Other;
        const bool joint = next == CharKind::Ident || next == CharKind::Punct || next == CharKind::Hash;
        template_scan::push_punct(out, c, joint, span);
        break;
      }
      case CharKind::Open:
        if (depth < template_scan::kMaxDepth) {
          open_delimiter[depth] = template_scan::delimiter_of(c);
          open[depth] = template_scan::push_open(out, open_delimiter[depth], span);
          ++depth;
        } else {
          whole = false;
        }
        break;
      case CharKind::Close:
        if (depth > 0 && open_delimiter[depth - 1] == template_scan::delimiter_of(c)) {
          out.close_group(open[--depth]);
        } else {
          whole = false;
        }
        break;
      default: whole = false;
    }
  }
  if (depth > 0) whole = false;
  while (depth > 0) out.close_group(open[--depth]);
  return whole;
}

}  // namespace quarvel
