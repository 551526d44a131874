/*
 * Checks how string literals are written and how string, integer and float literals are read back.
 * The writer string_literal and the reader string_literal_value are tested against each other and
 * against the lexer, so a mistake in one shows up as a value that does not survive the round trip.
 * Tables of fixed spellings then pin what each reader accepts, with nullopt as the answer for text
 * it must refuse. The tests share no state, so their order does not matter.
 */
#include "syntax/literal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "syntax/lexer.h"
#include "test_util.h"

namespace quarvel {
namespace {

// `string_literal` output must lex as one literal whose value is the input,
// and must contain no raw control characters.
TEST(StringLiteral, RoundTripsNastyValuesThroughTheLexer) {
  // An octal escape takes at most three digits, so `\0001` is a nul followed by the character 1.
  // The length from sizeof minus one keeps what follows the first nul, where construction from the
  // pointer alone would stop.
  const std::string values[] = {
      "",
      "plain text",
      "quote \" inside",
      "back\\slash and trailing \\",
      "\\u{41} \\n written out",
      std::string("nul \0 then digit \0001", sizeof("nul \0 then digit \0001") - 1),
      "\n\t\r\x01\x1f\x7f",
      "\r\n line end",
      "\xC2\x85 next line, \xC2\xA0 no-break space",
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
      "bidi \xE2\x80\xAE override \xE2\x81\xA6 isolate",
      "\xE2\x80\xA8 line separator, \xEF\xBB\xBF bom, \xE2\x80\x8B zero width",
      "{} {{ }} {0:?}",
      "\"# r#\" \"##",
      "'single' quotes",
  };
  for (const std::string& value : values) {
    std::string text = string_literal(value);
    // The unsigned type matters: where plain char is signed, UTF-8 bytes from 0x80 up would be
    // negative and fail this check.
    for (unsigned char c : text) EXPECT_GE(c, 0x20) << text;
    for (unsigned char c : text) EXPECT_NE(c, 0x7F) << text;
    LexResult r = lex(text);
    ASSERT_TRUE(r.ok) << text << ": " << r.error.message;
    ASSERT_EQ(r.source.tokens.size(), 1u) << text;
    ASSERT_TRUE(r.source.tokens[0].is_literal()) << text;
    EXPECT_EQ(string_literal_value(r.source.tokens[0].text), value) << text;
  }
}

TEST(StringLiteral, SpellsEscapesCompactly) {
  EXPECT_EQ(string_literal("a\"b\\c\nd\te\rf"), "\"a\\\"b\\\\c\\nd\\te\\rf\"");
  // The explicit length 3 keeps the leading nul, which has a short escape of its own. 0x01 and
  // 0x7F become lower-case hex without leading zeros.
  EXPECT_EQ(string_literal(std::string("\0\x01\x7f", 3)), "\"\\0\\u{1}\\u{7f}\"");
  // The three bytes decode to 0x2 << 12 | 0x00 << 6 | 0x2E, which is 0x202E.
  EXPECT_EQ(string_literal("\xE2\x80\xAE"), "\"\\u{202e}\"");
  // Printable non-ASCII text stays as it is.
  EXPECT_EQ(string_literal("\xC3\xA9\xF0\x9F\x98\x80"), "\"\xC3\xA9\xF0\x9F\x98\x80\"");
}

TEST(StringLiteral, ReplacesInvalidUtf8) {
  // A stray byte, an overlong form, an encoded surrogate and a truncated
  // sequence each become U+FFFD, so the output is always valid text.
  const char* replacement = "\xEF\xBF\xBD";
  // The byte is written in octal because a hex escape has no length limit and would take the
  // following `b` as another digit.
  EXPECT_EQ(string_literal_value(string_literal("a\377b")), std::string("a") + replacement + "b");
  // The bars separate the three bad sequences. How many replacement characters each one yields is
  // left open: the checks below look at the first and last three bytes, the length of one U+FFFD.
  Optional<String> value = string_literal_value(string_literal("\xC0\xAF|\xED\xA0\x80|\xE6\x97"));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->find('\xC0'), std::string::npos);
  EXPECT_EQ(value->find('\xED'), std::string::npos);
  EXPECT_EQ(value->substr(0, 3), replacement);
  EXPECT_EQ(value->substr(value->size() - 3), replacement);
}

// Any bytes at all: the escaped text is one literal of the lexer, and its
// value is the input wherever the input was valid text.
TEST(StringLiteral, AnyBytesGiveOneValidLiteral) {
  const std::string alphabet = "a\"\\\n\r\t\0{}#'\x7f\xC3\xA9\xE2\x80\xAE\xFF\x80\xED\xA0";
  // A fixed seed gives the same values on every run, so a failure can be reproduced.
  uint32_t seed = 7;
  for (int n = 0; n < 5000; ++n) {
    std::string value;
    for (size_t k = 0; k < static_cast<size_t>(n % 16); ++k) {
      seed = seed * 1103515245u + 12345u;
      // The upper half of the state is used because the low bits of such a generator repeat after
      // a short cycle.
      value += alphabet[(seed >> 16) % alphabet.size()];
    }
    std::string text = string_literal(value);
    LexResult r = lex(text);
    ASSERT_TRUE(r.ok) << text;
    ASSERT_EQ(r.source.tokens.size(), 1u) << text;
    Optional<String> back = string_literal_value(text);
    ASSERT_TRUE(back.has_value()) << text;
    // The exact comparison applies when the value, put between bare quotes, already reads as
    // itself. A value holding a quote, for example, fails this condition.
    if (string_literal_value("\"" + value + "\"") == value) EXPECT_EQ(*back, value);
    // The readers take any text without harm.
    (void)int_literal(value);
    (void)is_float_literal(value);
  }
}

// A plain literal is one that string_literal writes back from its value
// unchanged: byte by byte, exactly the bytes it spells as themselves.
TEST(PlainStringLiteral, IsTheTextThatStringLiteralWritesBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string value(1, static_cast<char>(byte));
    const std::string text = "\"a" + value + "b\"";
    // For `z` both sides are true. For a quote the writer adds a backslash, so its output differs
    // from the text and the predicate has to say false.
    EXPECT_EQ(is_plain_string_literal(text), string_literal("a" + value + "b") == text) << byte;
  }
  EXPECT_TRUE(is_plain_string_literal(R"("")"));
  EXPECT_TRUE(is_plain_string_literal(R"("{name} {0:?} it's")"));
  // The first text is a single quote character, which is both the first and the last byte, so
  // looking at the two ends is not enough.
  for (const char* text : {R"(")", R"("a)", R"(a")", R"("a"x)", R"(r"a")", R"(b"a")", R"('a')", R"("a\nb")"}) {
    EXPECT_FALSE(is_plain_string_literal(text)) << text;
  }
}

struct ValueCase {
  const char* text;
  // nullopt means the text must be refused, which differs from an empty string value.
  Optional<String> value;
};

TEST(StringLiteralValue, ResolvesEscapesAndRejectsOtherLiterals) {
  const ValueCase cases[] = {
      {R"("a\x41\u{1F600}\u{10_FFFF}")", "aA\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {R"("\n\r\t\\\0\'\"")", std::string("\n\r\t\\\0'\"", 7)},
      {"\"line \\\n     continued\"", "line continued"},
      {"\"line \\\r\n\t  continued\"", "line continued"},
      {"\"a\r\nb\"", "a\nb"},
      {R"(r"raw \n")", "raw \\n"},
      {R"(r##"a"#b"##)", "a\"#b"},
      {"r\"x\r\ny\"", "x\ny"},
      {R"("x"suffix)", "x"},
      {R"(r"x"sfx)", "x"},
      {R"("")", ""},
      // Not plain strings.
      {R"(b"x")", nullopt},
      {R"(br"x")", nullopt},
      {R"(c"x")", nullopt},
      {R"(cr"x")", nullopt},
      {"'a'", nullopt},
      {"12", nullopt},
      {"r", nullopt},
      {"", nullopt},
      // Malformed.
      {R"("unterminated)", nullopt},
      {R"("bad \q")", nullopt},
      {R"("\x80")", nullopt},
      {R"("\x4")", nullopt},
      {R"("\u{D800}")", nullopt},
      {R"("\u{110000}")", nullopt},
      {R"("\u{}")", nullopt},
      {R"("\u{_1}")", nullopt},
      {R"("\u{1234567}")", nullopt},
      {R"("\u41")", nullopt},
      {R"("trailing \)", nullopt},
      {R"("a"+)", nullopt},
      {R"("a" "b")", nullopt},
      {R"(r#"a")", nullopt},
      {R"(r#"a"#"#)", nullopt},
      {"\"lone \r cr\"", nullopt},
      {"\"bad \xFF utf8\"", nullopt},
      // Raw strings: UTF-8 is checked in the body and in the suffix.
      {"r#\"caf\xC3\xA9\"#", "caf\xC3\xA9"},
      {"r\"bad \xFF utf8\"", nullopt},
      {"r\"cut \xC3\"", nullopt},
      {"r\"x\"s\xFF", nullopt},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(string_literal_value(c.text), c.value) << c.text;
  }
}

struct IntCase {
  const char* text;
  bool is_int;
  // Empty for an integer too large for 64 bits, which is still an integer literal:
  // 18446744073709551616 is UINT64_MAX + 1.
  Optional<uint64_t> value;
  // Excludes a separating underscore, so `0b1010_i32` has the suffix `i32`.
  const char* suffix;
};

TEST(IntLiteral, ReadsEveryBaseWithSuffixes) {
  const IntCase cases[] = {
      {"0", true, 0, ""},
      {"1_000", true, 1000, ""},
      {"0x1F", true, 31, ""},
      {"0xffu8", true, 255, "u8"},
      {"0x1e5", true, 0x1e5, ""},
      {"0o17", true, 15, ""},
      {"0b1010_i32", true, 10, "i32"},
      {"7usize", true, 7, "usize"},
      {"18446744073709551615", true, UINT64_MAX, ""},
      {"18446744073709551616u128", true, nullopt, "u128"},
      {"0xFFFFFFFFFFFFFFFFF", true, nullopt, ""},
      {"1.0", false, nullopt, ""},
      {"1.", false, nullopt, ""},
      {"1e5", false, nullopt, ""},
      {"1f32", false, nullopt, ""},
      {"0b102", false, nullopt, ""},
      {"0o8", false, nullopt, ""},
      {"0x", false, nullopt, ""},
      {"0b_", false, nullopt, ""},
      {"_1", false, nullopt, ""},
      {"-1", false, nullopt, ""},
      {"1u8!", false, nullopt, ""},
      {"\"1\"", false, nullopt, ""},
      {"", false, nullopt, ""},
  };
  for (const IntCase& c : cases) {
    Optional<IntLiteral> lit = int_literal(c.text);
    ASSERT_EQ(lit.has_value(), c.is_int) << c.text;
    if (!lit) continue;
    EXPECT_EQ(lit->value, c.value) << c.text;
    EXPECT_EQ(lit->suffix, c.suffix) << c.text;
  }
  for (uint64_t v : {uint64_t{0}, uint64_t{42}, UINT64_MAX}) {
    EXPECT_EQ(int_literal(unsuffixed_int(v))->value, v);
    EXPECT_EQ(int_literal(unsuffixed_int(v))->suffix, "");
  }
}

TEST(FloatLiteral, RecognisesFloatForms) {
  for (const char* text : {"1.0", "1.", "1e5", "1E-5", "2.5e+3", "1.0f32", "2f64", "1_0.5_0e1_0", "3e5_f32"}) {
    EXPECT_TRUE(is_float_literal(text)) << text;
  }
  // In `0x1f32` the last three characters are hex digits, not a suffix. `1.` is a float, but an
  // exponent cannot follow its bare dot.
  for (const char* text : {"1", "1u8", "0x1f32", "0x1.0", "1e", "1e+", "1.e5", ".5", "1.0.0", "\"1.0\"", "", "e5"}) {
    EXPECT_FALSE(is_float_literal(text)) << text;
  }
}

}  // namespace
}  // namespace quarvel
