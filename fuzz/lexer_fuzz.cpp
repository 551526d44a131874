// Fuzzes the lexer with arbitrary bytes. A successful lex must produce a
// well-formed token tree whose tokens carry their own index as span and
// origin, one location per token, and text that prints and lexes back to
// the same tokens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "output_check.h"
#include "syntax/lexer.h"

namespace {

using namespace quarvel;

// Returns the first mismatch, or an empty string, which `fuzz::require` takes as a pass.
std::string own_spans(const TokenStream& ts) {
  for (uint32_t i = 0; i < ts.size(); ++i) {
    const Token& t = ts[i];
    if (t.span != Span::of_input(i) || t.origin != i) return check::at(i, "span or origin is not its own index");
    if (t.is_group() &&
        (t.open_span != Span::of_input(i, Span::Part::Open) || t.close_span != Span::of_input(i, Span::Part::Close))) {
      return check::at(i, "group delimiter spans are not its own");
    }
    // Source text has no spelling for an invisible group, so one here cannot have come from the
    // input.
    if (t.is_group() && t.delimiter == Delimiter::None) return check::at(i, "the lexer made an invisible group");
  }
  return {};
}

bool before_or_same(SourcePos a, SourcePos b) { return a.line < b.line || (a.line == b.line && a.column <= b.column); }

std::string locations(const LexedSource& src) {
  // Checked first because the loop below uses one index for both the location table and the
  // tokens.
  if (src.locations.size() != src.tokens.size()) return "one location per token expected";
  for (size_t i = 0; i < src.locations.size(); ++i) {
    const TokenLocation& l = src.locations[i];
    if (!before_or_same(l.whole.begin, l.whole.end)) return check::at(i, "location ends before it begins");
    // Only beginnings are compared, so a token may start before the previous one ends, as a
    // group's contents do.
    if (i > 0 && !before_or_same(src.locations[i - 1].whole.begin, l.whole.begin)) {
      return check::at(i, "locations are not in source order");
    }
    const SourceSpan found = locate(src, Span::of_input(static_cast<uint32_t>(i)));
    if (found.begin.line != l.whole.begin.line || found.begin.column != l.whole.begin.column) {
      return check::at(i, "locate disagrees with the location table");
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LexResult r = lex(text);
  if (!r.ok) return 0;
  // `require` aborts on the first problem, so the order decides what gets reported: a malformed
  // tree shows up before the round trip relies on group lengths, and a bad text is named by its
  // token index.
  fuzz::require(check::tree_shape(r.source.tokens), "token tree");
  fuzz::require(own_spans(r.source.tokens), "spans");
  fuzz::require(locations(r.source), "locations");
  fuzz::require(check::token_texts(r.source.tokens), "token texts");
  fuzz::require(check::text_round_trip(r.source.tokens), "round trip");
  return 0;
}
