#include "syntax/quote.h"

#include <cstring>

namespace quarvel {

void Ident::to_tokens(TokenStream& out) const { out.ident(text, span); }

void Hole::append_stream(const Hole& h, TokenStream& out) { out.append(*static_cast<const TokenStream*>(h.value)); }

void Hole::append_token(const Hole& h, TokenStream& out) { out.push(*static_cast<const Token*>(h.value)); }

// Named, not anonymous: a unity build puts the lexer's helpers of the same
// names into the same unit.
namespace template_scan {

constexpr size_t kMaxDepth = 64;

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_punct_char(char c) { return std::string_view("+-*/%^!&|=<>@.,;:#$?~\\'").find(c) != std::string_view::npos; }

// The delimiter that an opening or closing character stands for, or None.
Delimiter delimiter_of(char c) {
  switch (c) {
    case '(':
    case ')': return Delimiter::Parenthesis;
    case '[':
    case ']': return Delimiter::Bracket;
    case '{':
    case '}': return Delimiter::Brace;
    default: return Delimiter::None;
  }
}

bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }

size_t ident_end(std::string_view s, size_t i) {
  while (i < s.size() && is_ident_char(s[i])) ++i;
  return i;
}

// A punct is joint when punctuation follows at once (but not the tick of a
// lifetime, which starts a token of its own), and a tick before a name is
// joint with it.
Spacing spacing_at(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return Spacing::Alone;
  const char next = s[i + 1];
  const bool next_is_punct = is_punct_char(next) && next != '\'';
  const bool lifetime_tick = s[i] == '\'' && is_ident_start(next);
  return next_is_punct || lifetime_tick ? Spacing::Joint : Spacing::Alone;
}

const Hole* find_hole(std::initializer_list<Hole> holes, std::string_view name) {
  for (const Hole& h : holes) {
    if (std::strncmp(h.name, name.data(), name.size()) == 0 && h.name[name.size()] == '\0') return &h;
  }
  return nullptr;
}

// Writes the template's tokens to `out`; returns whether it read the text
// whole (see template_is_well_formed). Unreadable characters and stray
// closing delimiters are dropped, groups left open are closed at the end.
bool emit(TokenStream& out, std::string_view s, Span span, std::initializer_list<Hole> holes) {
  size_t open[kMaxDepth];
  Delimiter open_delimiter[kMaxDepth];
  size_t depth = 0;
  bool whole = true;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '#' && i + 1 < s.size() && is_ident_start(s[i + 1])) {
      const size_t begin = ++i;
      i = ident_end(s, i);
      if (const Hole* h = find_hole(holes, s.substr(begin, i - begin))) h->emit(*h, out);
    } else if (is_ident_start(c)) {
      const size_t begin = i;
      i = ident_end(s, i);
      out.ident(s.substr(begin, i - begin), span);
    } else if (is_punct_char(c)) {
      out.punct(c, spacing_at(s, i), span);
      ++i;
    } else if (delimiter_of(c) == Delimiter::None || (is_open(c) && depth == kMaxDepth)) {
      whole = false;
      ++i;
    } else if (is_open(c)) {
      open_delimiter[depth] = delimiter_of(c);
      open[depth++] = out.open_group(delimiter_of(c), span);
      ++i;
    } else {
      if (depth > 0 && open_delimiter[depth - 1] == delimiter_of(c)) {
        out.close_group(open[--depth]);
      } else {
        whole = false;
      }
      ++i;
    }
  }
  if (depth > 0) whole = false;
  while (depth > 0) out.close_group(open[--depth]);
  return whole;
}

}  // namespace template_scan

void quote(TokenStream& out, Template t, Span span, std::initializer_list<Hole> holes) {
  template_scan::emit(out, t.text, span, holes);
}

bool template_is_well_formed(Template t) {
  TokenStream scratch;
  return template_scan::emit(scratch, t.text, Span::call_site(), {});
}

}  // namespace quarvel
