/*
 * Checks that the lexer turns Rust source text into a flat token stream, in which a group is one
 * token that stores how many of the following tokens are its content. One test compares tokens as
 * short text lines, others follow a token's index through its span to a line and column, and
 * another checks messages and positions of rejected input. A last one feeds very deep nesting and
 * pseudo-random bytes. A result's tokens are read only once `ok` is known to be true, its error
 * only once it is false.
 */
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "syntax/printer.h"

namespace quarvel {
namespace {

// One line per token: `id x`, `lit 0.1`, `p .` (`p :~` when joint), `( 3`
// for a group with its content length.
std::vector<std::string> describe(const TokenStream& ts) {
  std::vector<std::string> out;
  for (const Token& t : ts) {
    switch (t.kind) {
      case TokenKind::Ident: out.push_back("id " + t.text); break;
      case TokenKind::Literal: out.push_back("lit " + t.text); break;
      case TokenKind::Punct: out.push_back(std::string("p ") + t.punct + (t.is_joint() ? "~" : "")); break;
      case TokenKind::Group: {
        // Only the opening delimiter is shown, as a closing one has no token of its own. In `f(a,
        // [b], {c})` the outer group prints as `( 7`, because nested groups and their contents
        // count too: a , [ b , { c.
        const char* open = t.delimiter == Delimiter::Parenthesis ? "(" : t.delimiter == Delimiter::Bracket ? "[" : "{";
        out.push_back(std::string(open) + " " + std::to_string(t.group_len));
        break;
      }
    }
  }
  return out;
}

struct LexCase {
  const char* input;
  std::vector<std::string> tokens;
};

TEST(Lexer, SplitsTrickyInputLikeTheCompiler) {
  // A doc comment becomes the tokens of its attribute, `#[doc = r"..."]`, with an extra `!` for
  // the inner forms. The raw string gets enough `#` marks that no quote in the text can close it:
  // `"#hi"` needs two, since `"#` would end a string opened with one.
  const LexCase cases[] = {
      // A `.` joins a number only when neither `.` nor an identifier follows.
      {"x.0.1", {"id x", "p .", "lit 0.1"}},
      {"0.1.2", {"lit 0.1", "p .", "lit 2"}},
      {"1..2", {"lit 1", "p .~", "p .", "lit 2"}},
      {"1.foo", {"lit 1", "p .", "id foo"}},
      {"1._x", {"lit 1", "p .", "id _x"}},
      {"2. + 3", {"lit 2.", "p +", "lit 3"}},
      {"1e5 1E+5_f32 2.5e-3f64 1.0f32 7usize",
       {"lit 1e5", "lit 1E+5_f32", "lit 2.5e-3f64", "lit 1.0f32", "lit 7usize"}},
      {"0x1F_u8 0o17 0b1_0i8 0xffu8 1_000", {"lit 0x1F_u8", "lit 0o17", "lit 0b1_0i8", "lit 0xffu8", "lit 1_000"}},
      {"0x1.foo", {"lit 0x1", "p .", "id foo"}},
      // Lifetimes versus character literals.
      {"'a 'static", {"p '~", "id a", "p '~", "id static"}},
      {"'a' '\\'' '\\n' '\\u{1F600}' '\xC3\xA9' 'x'sfx",
       {"lit 'a'", "lit '\\''", "lit '\\n'", "lit '\\u{1F600}'", "lit '\xC3\xA9'", "lit 'x'sfx"}},
      {"&'a T", {"p &", "p '~", "id a", "id T"}},
      {"<'a>", {"p <", "p '~", "id a", "p >"}},
      {"' '", {"lit ' '"}},
      // Prefixed identifiers and literals.
      {"r#type r#match", {"id r#type", "id r#match"}},
      {"r\"a\\\" r#\"q\"\"# r##\"x\"#y\"##", {"lit r\"a\\\"", "lit r#\"q\"\"#", "lit r##\"x\"#y\"##"}},
      {"b\"x\\\"\" br\"z\" br#\"w\"# b'a' b'\\''",
       {"lit b\"x\\\"\"", "lit br\"z\"", "lit br#\"w\"#", "lit b'a'", "lit b'\\''"}},
      {"c\"c\" cr\"d\" cr#\"e\"#", {"lit c\"c\"", "lit cr\"d\"", "lit cr#\"e\"#"}},
      {"r b br c cr rb", {"id r", "id b", "id br", "id c", "id cr", "id rb"}},
      {"\"s\"suffix \"a\\\\\" \"\\\"\"", {"lit \"s\"suffix", "lit \"a\\\\\"", "lit \"\\\"\""}},
      {"\"multi\nline\"", {"lit \"multi\nline\""}},
      // Non-ASCII identifier characters pass through.
      {"h\xC3\xA9llo = \xC3\xBC", {"id h\xC3\xA9llo", "p =", "id \xC3\xBC"}},
      // Joint exactly when another punct follows at once.
      {"a::<b>=>c->d", {"id a", "p :~", "p :~", "p <", "id b", "p >~", "p =~", "p >", "id c", "p -~", "p >", "id d"}},
      {"x+=-1", {"id x", "p +~", "p =~", "p -", "lit 1"}},
      {"#[a] #![b]", {"p #", "[ 1", "id a", "p #~", "p !", "[ 1", "id b"}},
      {"a /= b", {"id a", "p /~", "p =", "id b"}},
      {"+// c\n-", {"p +", "p -"}},
      {"+/* c */-", {"p +", "p -"}},
      {"$ @ ~ ? ; , % ^ | *", {"p $", "p @", "p ~", "p ?", "p ;", "p ,", "p %", "p ^", "p |", "p *"}},
      // Comments and doc comments.
      {"/* a /* nested */ still comment */ x // tail", {"id x"}},
      {"//// four\n/***/ /**/ /*** stars */ x", {"id x"}},
      {"/// outer", {"p #", "[ 3", "id doc", "p =", "lit r\" outer\""}},
      {"//! inner\r\n", {"p #", "p !", "[ 3", "id doc", "p =", "lit r\" inner\""}},
      {"/** block */", {"p #", "[ 3", "id doc", "p =", "lit r\" block \""}},
      {"/*! inner block */", {"p #", "p !", "[ 3", "id doc", "p =", "lit r\" inner block \""}},
      {"///say \"#hi\"", {"p #", "[ 3", "id doc", "p =", "lit r##\"say \"#hi\"\"##"}},
      {"///", {"p #", "[ 3", "id doc", "p =", "lit r\"\""}},
      // Groups, nested, with their content lengths.
      {"f(a, [b], {c})", {"id f", "( 7", "id a", "p ,", "[ 1", "id b", "p ,", "{ 1", "id c"}},
      {"(())", {"( 1", "( 0"}},
      {" \t\r\n\v\f", {}},
      {"\xEF\xBB\xBFx", {"id x"}},
  };
  for (const LexCase& c : cases) {
    LexResult r = lex(c.input);
    // Rejected input ends the whole test here, while differing tokens are only recorded, so the
    // later cases still run.
    ASSERT_TRUE(r.ok) << c.input << ": " << r.error.message;
    EXPECT_EQ(describe(r.source.tokens), c.tokens) << c.input;
  }
}

// A token's position in the stream is at once its span index, its origin and its index into
// `locations`. The two delimiters of a group share the group's index and differ only in the span
// part.
TEST(Lexer, GivesEveryTokenItsOwnSpansAndOrigin) {
  LexResult r = lex("a (b [c]) /// d");
  ASSERT_TRUE(r.ok);
  const TokenStream& ts = r.source.tokens;
  // The closing delimiters in the list are not counted: `a ( b [ c` makes five tokens and the doc
  // comment adds five more.
  ASSERT_EQ(ts.size(), 10u);  // a ( b [ c ] ) # [ doc = " d"
  ASSERT_EQ(r.source.locations.size(), ts.size());
  for (uint32_t i = 0; i < ts.size(); ++i) {
    EXPECT_EQ(ts[i].span, Span::of_input(i));
    EXPECT_EQ(ts[i].origin, i);
    if (ts[i].is_group()) {
      EXPECT_EQ(ts[i].open_span, Span::of_input(i, Span::Part::Open));
      EXPECT_EQ(ts[i].close_span, Span::of_input(i, Span::Part::Close));
    }
  }
}

// Flattens a SourceSpan so that one EXPECT_EQ can compare all four numbers and print them through
// the operators below. Lines and columns start at 1, and the end column is one past the last
// character.
struct Loc {
  uint32_t line, column, end_line, end_column;
};
Loc loc(SourceSpan s) { return {s.begin.line, s.begin.column, s.end.line, s.end.column}; }
bool operator==(const Loc& a, const Loc& b) {
  return a.line == b.line && a.column == b.column && a.end_line == b.end_line && a.end_column == b.end_column;
}
std::ostream& operator<<(std::ostream& os, const Loc& l) {
  return os << l.line << ":" << l.column << "-" << l.end_line << ":" << l.end_column;
}

TEST(Lexer, LocatesTokensByLineAndCharacterColumn) {
  // "é" and "日" are several bytes but one column each.
  const char* text = "\xC3\xA9 (x\n  \xE6\x97\xA5 \"s\"\n) 'a\n/// d";
  LexResult r = lex(text);
  ASSERT_TRUE(r.ok) << r.error.message;
  const LexedSource& src = r.source;
  // é ( x 日 "s" ' a # [ doc = lit
  ASSERT_EQ(src.tokens.size(), 12u);
  EXPECT_EQ(loc(locate(src, Span::of_input(0))), (Loc{1, 1, 1, 2}));
  EXPECT_EQ(loc(locate(src, Span::of_input(1))), (Loc{1, 3, 3, 2}));
  EXPECT_EQ(loc(locate(src, Span::of_input(1, Span::Part::Open))), (Loc{1, 3, 1, 4}));
  EXPECT_EQ(loc(locate(src, Span::of_input(1, Span::Part::Close))), (Loc{3, 1, 3, 2}));
  EXPECT_EQ(loc(locate(src, Span::of_input(2))), (Loc{1, 4, 1, 5}));
  EXPECT_EQ(loc(locate(src, Span::of_input(3))), (Loc{2, 3, 2, 4}));
  EXPECT_EQ(loc(locate(src, Span::of_input(4))), (Loc{2, 5, 2, 8}));
  EXPECT_EQ(loc(locate(src, Span::of_input(5))), (Loc{3, 3, 3, 4}));
  EXPECT_EQ(loc(locate(src, Span::of_input(6))), (Loc{3, 4, 3, 5}));
  // Every token of a doc comment points at the whole comment.
  for (uint32_t i = 7; i < 12; ++i) EXPECT_EQ(loc(locate(src, Span::of_input(i))), (Loc{4, 1, 4, 6})) << i;
  // Spans that name no token of the input, like the call site or an index past the twelve tokens,
  // resolve to an empty range at the start.
  EXPECT_EQ(loc(locate(src, Span::call_site())), (Loc{1, 1, 1, 1}));
  EXPECT_EQ(loc(locate(src, Span::of_input(500))), (Loc{1, 1, 1, 1}));
}

struct ErrorCase {
  const char* input;
  const char* message_part;
  uint32_t line, column;
};

// A wrong or stray closer is reported where it stands, but an unclosed group at its opener and an
// unterminated literal or comment at its start, not at the end of the input. For a prefixed string
// that start comes after the prefix letter, so `b"x` fails at column 2. Columns count characters,
// and invalid UTF-8 is located at the first byte of the bad sequence.
TEST(Lexer, ReportsMalformedInputWithPosition) {
  const ErrorCase cases[] = {
      {"(a]", "mismatched closing delimiter", 1, 3},
      {"{ (a) ]", "mismatched closing delimiter", 1, 7},
      {"a\n  (b [c]", "unclosed delimiter `(`", 2, 3},
      {"x)", "unexpected closing delimiter `)`", 1, 2},
      {"a \"abc", "unterminated double quote string", 1, 3},
      {"\"abc\\\"", "unterminated double quote string", 1, 1},
      {"b\"x", "unterminated double quote string", 1, 2},
      {"x /* a /* b */", "unterminated block comment", 1, 3},
      {"r#\"abc\"", "unterminated raw string", 1, 2},
      {"r##x", "expected `\"`", 1, 4},
      {"'", "unterminated character literal", 1, 1},
      {"'1", "unterminated character literal", 1, 1},
      {"'\\n", "unterminated character literal", 1, 1},
      {"a \\ b", "unknown start of token", 1, 3},
      {"a `b`", "unknown start of token", 1, 3},
      {"ab\377c", "invalid UTF-8", 1, 3},                 // a stray 0xFF byte
      {"\xC3\xA9\n\xED\xA0\x80", "invalid UTF-8", 2, 1},  // an encoded surrogate
      {"\xC0\xAF", "invalid UTF-8", 1, 1},                // an overlong form
      {"x\xE6\x97", "invalid UTF-8", 1, 2},               // truncated
  };
  for (const ErrorCase& c : cases) {
    LexResult r = lex(c.input);
    ASSERT_FALSE(r.ok) << c.input;
    EXPECT_NE(r.error.message.find(c.message_part), std::string::npos) << c.input << ": " << r.error.message;
    EXPECT_EQ(r.error.pos.line, c.line) << c.input;
    EXPECT_EQ(r.error.pos.column, c.column) << c.input;
  }
  // The length is given explicitly because a view built from the pointer alone would stop before
  // the NUL byte.
  LexResult nul = lex(std::string_view("a \0", 3));
  ASSERT_FALSE(nul.ok);
  EXPECT_EQ(nul.error.pos.column, 3u);
}

// Deep nesting costs no recursion, and arbitrary bytes never break the lexer:
// every accepted input is a well-formed token tree.
TEST(Lexer, SurvivesDeepNestingAndArbitraryBytes) {
  std::string deep = std::string(200000, '(') + std::string(200000, ')');
  LexResult r = lex(deep);
  ASSERT_TRUE(r.ok);
  // All the other 199,999 groups lie inside the first one, and their closers add no tokens.
  EXPECT_EQ(r.source.tokens[0].group_len, 199999u);
  // The printer puts spaces inside a group that has content but none in an empty one, so a depth
  // of three would read `( ( () ) )`.
  std::string expected;
  for (int i = 1; i < 200000; ++i) expected += "( ";
  expected += "()";
  for (int i = 1; i < 200000; ++i) expected += " )";
  EXPECT_EQ(to_text(r.source.tokens), expected);

  // The characters are chosen to form pieces of strings, comments, prefixes, numbers and groups.
  // The two bytes of `é` are drawn separately, so both whole and broken UTF-8 sequences can occur.
  const std::string alphabet = "()[]{}'\"#!/*\\rbc_0x.e+-\n a1\xC3\xA9\xFF\x80";
  // The fixed seed gives the same inputs on every run, so a failure can be repeated. The first
  // length is 12345 % 24 = 9.
  uint32_t seed = 12345;
  for (int n = 0; n < 20000; ++n) {
    std::string input;
    size_t length = seed % 24;
    for (size_t k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The low bits of such a generator repeat after short periods, so the index is taken from
      // the upper half.
      input += alphabet[(seed >> 16) % alphabet.size()];
    }
    // This extra step is needed for a length of 0: the inner loop then leaves the seed alone, and
    // every later input would be empty as well.
    seed = seed * 1103515245u + 12345u;
    LexResult result = lex(input);
    // Rejection is a valid outcome for random bytes; the checks below apply to accepted input
    // only.
    if (!result.ok) continue;
    const TokenStream& ts = result.source.tokens;
    ASSERT_EQ(result.source.locations.size(), ts.size()) << input;
    for (uint32_t i = 0; i < ts.size(); ++i) {
      // The content of a group must end within the stream. For `(())` the outer group gives 0 + 1
      // + 1 = 2 and the inner one 1 + 1 + 0 = 2, both equal to the stream's size.
      if (ts[i].is_group()) ASSERT_LE(i + 1 + ts[i].group_len, ts.size()) << input;
      if (!ts[i].is_group() && !ts[i].is_punct()) ASSERT_FALSE(ts[i].text.empty()) << input;
    }
  }
}

}  // namespace
}  // namespace quarvel
