// Shared helpers for the core's unit tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/lexer.h"
#include "syntax/literal.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace quarvel {

// A string literal's value as an optional, for expectations.
inline Optional<String> string_literal_value(StringView text) {
  String value;
  if (!string_literal_value(text, value)) return nullopt;
  return value;
}

// An integer literal as an optional, for expectations.
inline Optional<IntLiteral> int_literal(std::string_view text) {
  IntLiteral result;
  if (!int_literal(text, result)) return nullopt;
  return result;
}

}  // namespace quarvel

namespace quarvel::testing {

// Lexes Rust text; fails the test on a lex error.
inline LexedSource lex_ok(std::string_view text) {
  LexResult r = lex(text);
  EXPECT_TRUE(r.ok) << "lex error: " << r.error.message << " in: " << text;
  return std::move(r.source);
}

inline TokenStream tokens(std::string_view text) { return lex_ok(text).tokens; }

// Copies the trees of `range`, turning the identifiers `__open` and `__close`
// (at one nesting level) into the bounds of an invisible group.
inline void copy_marking_invisible(const TokenStream& in, TokenRange range, TokenStream& out) {
  std::vector<size_t> open;
  for (uint32_t i = range.begin; i < range.end; i = next_tree(in, i)) {
    const Token& t = in[i];
    if (t.is_ident("__open")) {
      open.push_back(out.open_group(Delimiter::None, Span::call_site()));
    } else if (t.is_ident("__close") && !open.empty()) {
      out.close_group(open.back());
      open.pop_back();
    } else if (t.is_group()) {
      size_t group = out.open_group(t.delimiter, t.span, t.open_span, t.close_span);
      copy_marking_invisible(in, group_contents(in, i), out);
      out.close_group(group);
    } else {
      out.push(t);
    }
  }
}

// Rust text lexed with `__open ... __close` standing for an invisible group,
// as a macro's `$t:ty` fragment arrives.
inline TokenStream tokens_with_invisible(std::string_view text) {
  TokenStream lexed = tokens(text);
  TokenStream out;
  copy_marking_invisible(lexed, lexed.whole(), out);
  return out;
}

// The canonical text of some Rust text: lets tests compare token sequences
// written with any spacing.
inline std::string canon(std::string_view text) { return to_text(tokens(text)); }

// Rust text lexed and parsed as one declaration. Keeps the tokens that the
// tree points into, so it stays where it was made (no copies, no moves).
struct ParsedSource {
  explicit ParsedSource(std::string_view text) : source(lex_ok(text)) {
    Result<ParsedDecl> parsed = parse_derive_input(source.tokens);
    EXPECT_TRUE(parsed.ok()) << "parse error: " << (parsed.ok() ? "" : parsed.error().message()) << " in: " << text;
    if (parsed.ok()) decl = std::move(*parsed);
    decl.tokens = &source.tokens;
  }
  ParsedSource(const ParsedSource&) = delete;
  ParsedSource& operator=(const ParsedSource&) = delete;

  const TokenStream& ts() const { return source.tokens; }

  LexedSource source;
  ParsedDecl decl;
};

}  // namespace quarvel::testing

// Expects the stream to hold exactly the tokens written in `expected`.
#define EXPECT_TOKENS(stream, expected) EXPECT_EQ(::quarvel::to_text(stream), ::quarvel::testing::canon(expected))
