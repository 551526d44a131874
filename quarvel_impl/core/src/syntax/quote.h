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
  // Ident, Punct, Open: the token it spells, field by field.
  TokenKind token_kind = TokenKind::Ident;
  Delimiter delimiter = Delimiter::None;  // Open (and Close)
  Spacing spacing = Spacing::Alone;
  char punct = 0;
  // Open and Close: the group holds no hole, so its length is known when
  // the template is built (`group_len`, on the Open) and its Close has
  // nothing left to do.
  bool fixed_group = false;
  uint32_t group_len = 0;
  std::string_view text;  // Ident text or Hole name
  // Ident: the text zero-padded to a TokenText's inline buffer, which an
  // emitted token takes in one fixed-size copy.
  std::array<char, TokenText::kInlineCapacity> padded = {};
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

// Walks the template text and writes its tokens to `out`, unless it is
// null; returns their number. Malformed text (unknown characters,
// unbalanced delimiters) fails constant evaluation. A plain function rather
// than a template over the output, so that only its evaluation, not its
// code, is paid per template.
constexpr size_t scan(std::string_view s, TemplateToken* out) {
  char stack[64] = {};
  size_t depth = 0;
  size_t n = 0;
  TemplateToken scratch;
  // The next token, reset: written to `out`, or to a scratch token when counting.
  const auto next = [&]() -> TemplateToken& {
    TemplateToken& t = out ? out[n] : scratch;
    t = TemplateToken{};
    ++n;
    return t;
  };
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '#' && i + 1 < s.size() && is_ident_start(s[i + 1])) {
      size_t b = ++i;
      while (i < s.size() && is_ident_char(s[i])) ++i;
      TemplateToken& t = next();
      t.kind = TemplateToken::Kind::Hole;
      t.text = s.substr(b, i - b);
    } else if (is_ident_start(c)) {
      size_t b = i;
      while (i < s.size() && is_ident_char(s[i])) ++i;
      if (i - b > TokenText::kInlineCapacity) throw "identifier too long for a template";
      TemplateToken& t = next();
      t.kind = TemplateToken::Kind::Ident;
      t.token_kind = TokenKind::Ident;
      t.text = s.substr(b, i - b);
      for (size_t k = 0; k < t.text.size(); ++k) t.padded[k] = t.text[k];
    } else if (is_open(c)) {
      if (depth == 64) throw "template nests too deep";
      stack[depth++] = c;
      TemplateToken& t = next();
      t.kind = TemplateToken::Kind::Open;
      t.token_kind = TokenKind::Group;
      t.delimiter = delimiter_of(c);
      ++i;
    } else if (is_close(c)) {
      if (depth == 0 || delimiter_of(stack[depth - 1]) != delimiter_of(c)) throw "unbalanced template";
      --depth;
      TemplateToken& t = next();
      t.kind = TemplateToken::Kind::Close;
      t.delimiter = delimiter_of(c);
      ++i;
    } else if (is_punct_char(c)) {
      TemplateToken& t = next();
      t.kind = TemplateToken::Kind::Punct;
      t.token_kind = TokenKind::Punct;
      t.punct = c;
      bool next_is_punct = i + 1 < s.size() && is_punct_char(s[i + 1]) && s[i + 1] != '\'';
      bool lifetime_tick = c == '\'' && i + 1 < s.size() && is_ident_start(s[i + 1]);
      t.spacing = (next_is_punct || lifetime_tick) ? Spacing::Joint : Spacing::Alone;
      ++i;
    } else {
      throw "unsupported character in template";
    }
  }
  if (depth != 0) throw "unbalanced template";
  return n;
}

consteval size_t count(std::string_view s) { return scan(s, nullptr); }

// Marks the groups without holes inside as fixed and records their lengths
// (every token but a Close spells one token).
constexpr void fix_groups(TemplateToken* tokens, size_t count) {
  size_t open[64] = {};
  bool has_hole[64] = {};
  size_t depth = 0;
  for (size_t i = 0; i < count; ++i) {
    switch (tokens[i].kind) {
      case TemplateToken::Kind::Open:
        open[depth] = i;
        has_hole[depth] = false;
        ++depth;
        break;
      case TemplateToken::Kind::Hole:
        for (size_t d = 0; d < depth; ++d) has_hole[d] = true;
        break;
      case TemplateToken::Kind::Close: {
        --depth;
        if (has_hole[depth]) break;
        TemplateToken& opening = tokens[open[depth]];
        for (size_t k = open[depth] + 1; k < i; ++k) {
          if (tokens[k].kind != TemplateToken::Kind::Close) ++opening.group_len;
        }
        opening.fixed_group = true;
        tokens[i].fixed_group = true;
        break;
      }
      default: break;
    }
  }
}

template <size_t N>
consteval Template<N> build(std::string_view s) {
  Template<N> t{};
  scan(s, t.tokens.data());
  fix_groups(t.tokens.data(), N);
  return t;
}

}  // namespace template_detail

// A function that writes tokens into a stream, borrowed for one call: a hole
// filled this way writes its tokens straight into the template's output
// instead of building a stream of its own that would then be copied.
class Emitter {
 public:
  Emitter() = default;
  template <class F>
  requires requires(const F& f, TokenStream& out) { f(out); }
  Emitter(const F& f)  // NOLINT: implicit by design, so a lambda fills a hole
      : context_(&f), call_([](const void* context, TokenStream& out) { (*static_cast<const F*>(context))(out); }) {}

  void operator()(TokenStream& out) const {
    if (call_) call_(context_, out);
  }

 private:
  const void* context_ = nullptr;
  void (*call_)(const void*, TokenStream&) = nullptr;
};

// A value for the hole `#name`: a stream or a single token to copy, or an
// emitter that writes the tokens in place.
struct Hole {
  Hole(std::string_view name, const TokenStream& tokens) : name(name), tokens(&tokens) {}
  Hole(std::string_view name, const Token& token) : name(name), token(&token) {}
  // A lambda taking a TokenStream& converts to the Emitter.
  Hole(std::string_view name, Emitter emit) : name(name), emit(emit) {}

  std::string_view name;
  const TokenStream* tokens = nullptr;
  const Token* token = nullptr;
  Emitter emit;  // used when neither tokens nor token is set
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
