// A quote-like builder: token templates are written as Rust text, parsed at
// compile time into constant tables, and emitted with holes filled in.
//
//   static constexpr auto kImpl = QUARVEL_TEMPLATE(
//       "impl #impl_params ::core::fmt::Display for #type_ident #type_args { #body }");
//   quote(out, kImpl, Span::call_site(),
//         {{"impl_params", impl_params}, {"type_ident", ident}, {"type_args", args}, {"body", body}});
//
// `#name` is a hole; `#[` starts an attribute (a literal `#`). Identifiers,
// lifetimes (`'a`), punctuation and the three delimiters are supported. A
// punct is joint when the next character is punctuation too (so `::`, `->`,
// `=>` come out as compound operators).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "syntax/token.h"

namespace quarvel {

struct TemplateToken {
  enum class Kind : uint8_t { Ident, Punct, Open, Close, Hole };
  Kind kind = Kind::Ident;
  char punct = 0;
  Spacing spacing = Spacing::Alone;
  Delimiter delimiter = Delimiter::Parenthesis;
  std::string_view text;  // Ident text or Hole name
};

template <size_t N>
struct Template {
  std::array<TemplateToken, N> tokens;
};

namespace template_detail {

constexpr bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
constexpr bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool is_punct_char(char c) {
  return std::string_view("+-*/%^!&|=<>@.,;:#$?~\\'").find(c) != std::string_view::npos;
}
constexpr bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
constexpr bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }
constexpr Delimiter delimiter_of(char c) {
  return (c == '(' || c == ')')   ? Delimiter::Parenthesis
         : (c == '[' || c == ']') ? Delimiter::Bracket
                                  : Delimiter::Brace;
}

// Walks the template text, calling `sink` with each token. Malformed text
// (unknown characters, unbalanced delimiters) fails constant evaluation.
template <class Sink>
constexpr void scan(std::string_view s, Sink&& sink) {
  char stack[64] = {};
  size_t depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '#' && i + 1 < s.size() && is_ident_start(s[i + 1])) {
      size_t b = ++i;
      while (i < s.size() && is_ident_char(s[i])) ++i;
      TemplateToken t;
      t.kind = TemplateToken::Kind::Hole;
      t.text = s.substr(b, i - b);
      sink(t);
    } else if (is_ident_start(c)) {
      size_t b = i;
      while (i < s.size() && is_ident_char(s[i])) ++i;
      TemplateToken t;
      t.kind = TemplateToken::Kind::Ident;
      t.text = s.substr(b, i - b);
      sink(t);
    } else if (is_open(c)) {
      if (depth == 64) throw "template nests too deep";
      stack[depth++] = c;
      TemplateToken t;
      t.kind = TemplateToken::Kind::Open;
      t.delimiter = delimiter_of(c);
      sink(t);
      ++i;
    } else if (is_close(c)) {
      if (depth == 0 || delimiter_of(stack[depth - 1]) != delimiter_of(c)) throw "unbalanced template";
      --depth;
      TemplateToken t;
      t.kind = TemplateToken::Kind::Close;
      t.delimiter = delimiter_of(c);
      sink(t);
      ++i;
    } else if (is_punct_char(c)) {
      TemplateToken t;
      t.kind = TemplateToken::Kind::Punct;
      t.punct = c;
      bool next_is_punct = i + 1 < s.size() && is_punct_char(s[i + 1]) && s[i + 1] != '\'';
      bool lifetime_tick = c == '\'' && i + 1 < s.size() && is_ident_start(s[i + 1]);
      t.spacing = (next_is_punct || lifetime_tick) ? Spacing::Joint : Spacing::Alone;
      sink(t);
      ++i;
    } else {
      throw "unsupported character in template";
    }
  }
  if (depth != 0) throw "unbalanced template";
}

consteval size_t count(std::string_view s) {
  size_t n = 0;
  scan(s, [&](const TemplateToken&) { ++n; });
  return n;
}

template <size_t N>
consteval Template<N> build(std::string_view s) {
  Template<N> t{};
  size_t n = 0;
  scan(s, [&](const TemplateToken& tok) { t.tokens[n++] = tok; });
  return t;
}

}  // namespace template_detail

// A value for the hole `#name`.
struct Hole {
  std::string_view name;
  const TokenStream& tokens;
};

// Emits the tokens of a template into `out`; every token and group the
// template spells out carries `span`, holes keep their own spans. A hole
// without a value emits nothing.
void quote_tokens(TokenStream& out, const TemplateToken* tokens, size_t count, Span span,
                  std::initializer_list<Hole> holes);

template <size_t N>
void quote(TokenStream& out, const Template<N>& t, Span span, std::initializer_list<Hole> holes = {}) {
  quote_tokens(out, t.tokens.data(), N, span, holes);
}

}  // namespace quarvel

#define QUARVEL_TEMPLATE(text) (::quarvel::template_detail::build<::quarvel::template_detail::count(text)>(text))
