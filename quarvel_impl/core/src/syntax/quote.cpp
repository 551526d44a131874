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

// What a character of a template is part of.
enum class CharKind : uint8_t { Space, Ident, Digit, Punct, Open, Close, Other };

constexpr CharKind classify(char c) {
  if (c == ' ' || c == '\n' || c == '\t' || c == '\r') return CharKind::Space;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return CharKind::Ident;
  if (c >= '0' && c <= '9') return CharKind::Digit;
  if (c == '(' || c == '[' || c == '{') return CharKind::Open;
  if (c == ')' || c == ']' || c == '}') return CharKind::Close;
  if (StringView("+-*/%^!&|=<>@.,;:#$?~\\'").find(c) != StringView::npos) return CharKind::Punct;
  return CharKind::Other;
}

// The kinds of the ASCII characters, worked out while the core compiles and
// looked up at run time: the scan asks for the kind of every character of
// every template it emits.
struct CharKinds {
  CharKind of[128];
};

constexpr CharKinds make_char_kinds() {
  CharKinds kinds{};
  for (int c = 0; c < 128; ++c) kinds.of[c] = classify(static_cast<char>(c));
  return kinds;
}

constexpr CharKinds kCharKinds = make_char_kinds();

QUARVEL_INLINE CharKind kind_of(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 128 ? kCharKinds.of[byte] : CharKind::Other;
}

}  // namespace template_scan

// Unknown characters, stray closing delimiters and groups nested too deep
// are dropped, groups left open are closed at the end; any of these makes
// the result false.
bool quote(TokenStream& out, Template t, Span span, std::initializer_list<Hole> holes) {
  using template_scan::CharKind;
  using template_scan::kind_of;
  const StringView s = t.text;
  size_t open[template_scan::kMaxDepth];
  Delimiter open_delimiter[template_scan::kMaxDepth];
  size_t depth = 0;
  bool whole = true;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const CharKind kind = kind_of(c);
    ++i;
    if (kind == CharKind::Space) continue;
    // The kind of the character that follows, for a punct or a `#`.
    const CharKind next = i < s.size() && kind == CharKind::Punct ? kind_of(s[i]) : CharKind::Other;
    if (kind == CharKind::Ident || (c == '#' && next == CharKind::Ident)) {
      // An identifier, or the hole `#name`.
      const size_t begin = kind == CharKind::Ident ? i - 1 : i;
      while (i < s.size() && (kind_of(s[i]) == CharKind::Ident || kind_of(s[i]) == CharKind::Digit)) ++i;
      const StringView name = s.substr(begin, i - begin);
      if (kind == CharKind::Ident) {
        out.ident(name, span);
        continue;
      }
      for (const Hole& h : holes) {
        // The first letters differ for most holes a name is checked against.
        if (h.name[0] == name[0] && std::strncmp(h.name, name.data(), name.size()) == 0 &&
            h.name[name.size()] == '\0') {
          h.emit(h, out);
          break;
        }
      }
    } else if (kind == CharKind::Punct) {
      // Joint before more punctuation (but not the tick of a lifetime, which
      // starts a token of its own), and a tick before a name.
      const bool joint = (next == CharKind::Punct && s[i] != '\'') || (c == '\'' && next == CharKind::Ident);
      out.punct(c, joint ? Spacing::Joint : Spacing::Alone, span);
    } else if (kind == CharKind::Open || kind == CharKind::Close) {
      const Delimiter delimiter = c == '(' || c == ')'   ? Delimiter::Parenthesis
                                  : c == '[' || c == ']' ? Delimiter::Bracket
                                                         : Delimiter::Brace;
      if (kind == CharKind::Open && depth < template_scan::kMaxDepth) {
        open_delimiter[depth] = delimiter;
        open[depth] = out.open_group(delimiter, span);
        ++depth;
      } else if (kind == CharKind::Close && depth > 0 && open_delimiter[depth - 1] == delimiter) {
        out.close_group(open[--depth]);
      } else {
        whole = false;
      }
    } else {
      whole = false;
    }
  }
  if (depth > 0) whole = false;
  while (depth > 0) out.close_group(open[--depth]);
  return whole;
}

}  // namespace quarvel
