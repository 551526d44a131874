// Shared helpers for the core's unit tests.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "syntax/lexer.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/token.h"

namespace quarvel::testing {

// Lexes Rust text; fails the test on a lex error.
inline LexedSource lex_ok(std::string_view text) {
  LexResult r = lex(text);
  EXPECT_TRUE(r.ok) << "lex error: " << r.error.message << " in: " << text;
  return std::move(r.source);
}

inline TokenStream tokens(std::string_view text) { return lex_ok(text).tokens; }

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
