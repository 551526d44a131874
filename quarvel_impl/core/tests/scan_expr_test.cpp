/*
 * Checks that scan_expr moves a cursor past exactly one Rust expression and leaves it at the comma
 * that ends it, or at the end of the input. The helper scan() lexes a string, runs the scanner and
 * returns what is left as text, or the error in a marked form. Accepting and failing inputs are
 * tables over that helper. The last two tests cover where an error is reported and how long inputs
 * behave.
 */
#include "scan_expr.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/printer.h"
#include "test_util.h"

namespace quarvel {
namespace {

// The tokens left after scanning, as text; "<failed: message>" on failure.
std::string scan(std::string_view text) {
  // The cursor reads from this stream, and the leftover range is printed from it afterwards, so
  // the stream has to stay alive until the return.
  TokenStream ts = testing::tokens(text);
  Cursor input(ts);
  Status status = scan_expr(input);
  if (!status.ok()) return "<failed: " + status.error().message() + ">";
  return to_text(ts, input.rest());
}

struct AcceptCase {
  const char* input;
  const char* rest;  // what must be left: empty, or starting with the ending `,`
};

class ScanAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(ScanAccepts, StopsAtTheEndingComma) {
  // The expected rest goes through canon() because scan() returns canonical text; the rows can
  // then be written with ordinary spacing. For "f(a, b), c = 1" the comma inside the parentheses
  // belongs to the group, and only the outer one ends the scan.
  EXPECT_EQ(scan(GetParam().input), testing::canon(GetParam().rest)) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(WalkThroughs, ScanAccepts,
                         ::testing::Values(AcceptCase{"a + b", ""}, AcceptCase{"if c { 1 } else { 2 }", ""},
                                           AcceptCase{"S { x: 1 }.f()", ""}, AcceptCase{"|x| x * 2", ""},
                                           AcceptCase{"v.iter().map(|x| x.0).collect::<Vec<_>>()", ""},
                                           AcceptCase{"pair.0.len()", ""}));

// Several rows pair lookalikes: `m!(a, b)` is a macro call but `a != b` a comparison, `r#if` is a
// plain identifier, and raw is a keyword in `&raw const x` but an ordinary variable in `&raw + 1`
// and `&raw`.
INSTANTIATE_TEST_SUITE_P(
    Operands, ScanAccepts,
    ::testing::Values(AcceptCase{"x, y", ", y"}, AcceptCase{"x,", ","}, AcceptCase{"f(a, b), c = 1", ", c = 1"},
                      AcceptCase{"-1", ""}, AcceptCase{"!*&&mut x", ""}, AcceptCase{"true", ""}, AcceptCase{"'c'", ""},
                      AcceptCase{"_", ""}, AcceptCase{"r#if + 1", ""}, AcceptCase{"<T as Trait>::f()", ""},
                      AcceptCase{"::std::mem::take(x)", ""}, AcceptCase{"m!(a, b), z", ", z"}, AcceptCase{"a != b", ""},
                      AcceptCase{"#[allow(x)] y", ""}, AcceptCase{"x.await?.y", ""}, AcceptCase{"(a, b).1", ""},
                      AcceptCase{"[1, 2][0]", ""}, AcceptCase{"x as usize + 1", ""},
                      AcceptCase{"x as *const u8, y", ", y"}, AcceptCase{"&raw const x", ""},
                      AcceptCase{"&raw mut x", ""}, AcceptCase{"&raw + 1", ""}, AcceptCase{"&raw", ""}));

// A range may lack either end or both, so after `..` the scanner must accept a comma or the end of
// input where an operand could stand.
INSTANTIATE_TEST_SUITE_P(Operators, ScanAccepts,
                         ::testing::Values(AcceptCase{"a && b || !c", ""}, AcceptCase{"a <<= b >> c", ""},
                                           AcceptCase{"a = b == c", ""}, AcceptCase{"x -= 1, y", ", y"},
                                           AcceptCase{"a..", ""}, AcceptCase{"..", ""}, AcceptCase{"..=b", ""},
                                           AcceptCase{"a..b", ""}, AcceptCase{"a.., x", ", x"},
                                           AcceptCase{"a..=b.len()", ""}, AcceptCase{"..x.y", ""}));

// In `if S { a: 1 }` the braces are the body, not a struct literal, since Rust allows no bare
// struct literal in a condition. return and break may stand without a value, so `return, x` stops
// at the comma, while `break 'a 5` takes a label and then a value.
INSTANTIATE_TEST_SUITE_P(
    Constructs, ScanAccepts,
    ::testing::Values(AcceptCase{"if a { b }", ""}, AcceptCase{"if a { b }, z", ", z"}, AcceptCase{"if S { a: 1 }", ""},
                      AcceptCase{"if a { } else if b { } else { }, z", ", z"}, AcceptCase{"if a { } else if b { }", ""},
                      AcceptCase{"match x { _ => 1 }.len()", ""}, AcceptCase{"while let Some(x) = it.next() { }", ""},
                      AcceptCase{"for (i, x) in v.iter() { }, z", ", z"},
                      AcceptCase{"if x == S::A { 1 } else { 2 }", ""},
                      AcceptCase{"if let Some(x) = y { x } else { 0 }", ""}, AcceptCase{"'a: loop { }", ""},
                      AcceptCase{"loop { } + 1", ""}, AcceptCase{"unsafe { f() }", ""},
                      AcceptCase{"async move { }", ""}, AcceptCase{"const { 1 }", ""}, AcceptCase{"move |x| x", ""},
                      AcceptCase{"async |x| x", ""}, AcceptCase{"|x: u8| -> u8 { x }, y", ", y"},
                      AcceptCase{"|| 1, y", ", y"}, AcceptCase{"for<'a> |x: &'a usize| *x", ""},
                      AcceptCase{"static move || x", ""}, AcceptCase{"return", ""}, AcceptCase{"return, x", ", x"},
                      AcceptCase{"return x + 1", ""}, AcceptCase{"yield 5", ""}, AcceptCase{"break", ""},
                      AcceptCase{"break 'a 5", ""}, AcceptCase{"continue 'a, x", ", x"}, AcceptCase{"let x = 1", ""}));

struct FailCase {
  const char* input;
  const char* message;  // empty: any message (the parser's own error)
};

class ScanFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(ScanFails, ReportsAnError) {
  std::string result = scan(GetParam().input);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(result.rfind("<failed: ", 0), 0u) << GetParam().input << " left: " << result;
  if (*GetParam().message) EXPECT_EQ(result, std::string("<failed: ") + GetParam().message + ">");
}

// Two operands without an operator, as in `a b`, are an error and not an early stop at b. An empty
// message marks errors raised while parsing a part, such as the type missing after `as` or `->`.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanFails,
    ::testing::Values(FailCase{"", ""}, FailCase{", x", ""}, FailCase{"a; b", "unsupported expression"},
                      FailCase{"if a", "unsupported expression"}, FailCase{"if a, b", "unsupported expression"},
                      FailCase{"while a", "unsupported expression"}, FailCase{"a b", "unsupported expression"},
                      FailCase{"async", "unsupported expression"}, FailCase{"loop x", "unsupported expression"},
                      FailCase{"'a x", "unsupported expression"}, FailCase{"x as", ""}, FailCase{"|x| -> { }", ""},
                      FailCase{"x.f::<", ""}, FailCase{"x.", "unsupported expression"},
                      FailCase{"if a { } else x", "unsupported expression"}));

TEST(Scan, FailureIsReportedAtTheUnexpectedToken) {
  TokenStream ts = testing::tokens("a ; b");
  Cursor input(ts);
  Status status = scan_expr(input);
  ASSERT_FALSE(status.ok());
  // Token 0 is a, token 1 the semicolon: the error must point at the token that can't continue the
  // expression, not at the start of the scan.
  EXPECT_EQ(status.error().entries().front().start_span, ts[1].span);
}

TEST(Scan, LongOperatorChainsAndDeepConstructsFinish) {
  // Both inputs have 5000 links, so a scanner whose stack use or time grew steeply per link would
  // show it here. The chain must still stop at its comma.
  std::string chain = "a";
  std::string nested;
  for (int i = 0; i < 5000; ++i) {
    chain += " + a.b()";
    nested += "if x { } else ";
  }
  // The last `else` needs a block; without it the whole chain would be rejected.
  nested += "{ }";
  EXPECT_EQ(scan(chain + ", z"), testing::canon(", z"));
  EXPECT_EQ(scan(nested), "");
}

}  // namespace
}  // namespace quarvel
