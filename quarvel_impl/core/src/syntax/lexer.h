// A lexer for Rust source text, used by the tests and the command-line tool.
#pragma once

#include <cstdint>

#include "containers.h"
#include "syntax/token.h"

namespace quarvel {

// A position in the source: 1-based line, 1-based column in characters.
struct SourcePos {
  uint32_t line = 1;
  uint32_t column = 1;
};

// Where a token came from: its first and one-past-last positions. For a
// group, `open` and `close` locate its delimiters.
struct SourceSpan {
  SourcePos begin;
  SourcePos end;
};
struct TokenLocation {
  SourceSpan whole;
  SourceSpan open;
  SourceSpan close;
};

struct LexedSource {
  // Token i carries the span handles Span::of_input(i, ...) and origin i.
  TokenStream tokens;
  Vector<TokenLocation> locations;  // one per token
};

struct LexError {
  String message;
  SourcePos pos;
};

struct LexResult {
  bool ok = false;
  LexedSource source;
  LexError error;
};

// Lexes the text into token trees as the compiler hands them to a macro:
// comments dropped, doc comments turned into `#[doc = "..."]` attributes,
// lifetimes as a joint `'` followed by an identifier.
LexResult lex(StringView text);

// Where a span handle of a lexed source points (the call site: 1:1).
SourceSpan locate(const LexedSource& source, Span span);

}  // namespace quarvel
