/*
 * Checks both ways of turning a TokenStream back into Rust text: the canonical form of to_text,
 * with single spaces between tokens, and the indented form of to_pretty_text. Input is mostly
 * lexed from strings by tokens(); shapes that plain source can't give are built by hand or get a
 * false group length. Streams are flat: a group token is followed by its contents, and group_len
 * counts them, nested tokens included. Indices and ranges below follow from that.
 */
#include "syntax/printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace quarvel {
namespace {

using testing::tokens;

TEST(ToText, PrintsOneSpaceBetweenTokensExceptAfterJointPuncts) {
  struct Case {
    const char* source;
    const char* text;
  };
  // Spacing follows the lexer's joint flag: the first colon of "x::y" is joint, so "::" stays
  // together, while "a: :b" has a lone one and keeps the gap. Empty groups get no inner space, and
  // "x.0.1" holds the single literal 0.1.
  const Case cases[] = {
      {"f(a,b)", "f ( a , b )"},
      {"x::y->z=>w", "x :: y -> z => w"},
      {"a: :b", "a : : b"},
      {"&'a T", "& 'a T"},
      {"() [] { }", "() [] {}"},
      {"#[doc=\"x\"]", "# [ doc = \"x\" ]"},
      {"x.0.1", "x . 0.1"},
      {"r#type b'x' 1.0f32 r#\"s\"#", "r#type b'x' 1.0f32 r#\"s\"#"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_text(tokens(c.source)), c.text) << c.source;
}

TEST(ToText, ShowsOnlyTheContentsOfInvisibleGroups) {
  TokenStream ts;
  ts.ident("a", Span::call_site());
  // The invisible group after this joint quote prints no delimiter, so the quote hugs b across the
  // group's start and gives 'b.
  ts.punct('\'', Spacing::Joint, Span::call_site());
  size_t none = ts.open_group(Delimiter::None, Span::call_site());
  ts.ident("b", Span::call_site());
  size_t paren = ts.open_group(Delimiter::Parenthesis, Span::call_site());
  ts.punct('+', Spacing::Joint, Span::call_site());
  ts.close_group(paren);
  ts.close_group(none);
  size_t empty = ts.open_group(Delimiter::None, Span::call_site());
  ts.close_group(empty);
  ts.ident("c", Span::call_site());
  // A joint punct hugs what follows, even the close of a group.
  EXPECT_EQ(to_text(ts), "a 'b ( +) c");
}

TEST(ToText, PrintsAnyRangeOfWholeTrees) {
  // Flat indices: 0 a, 1 the parenthesis, 2 b, 3 the bracket, 4 c, 5 d, 6 e, 7 f. So {3, 7} is the
  // bracket with its contents, then e, and the end of 100 is cut back to 8.
  TokenStream ts = tokens("a (b [c d] e) f");
  EXPECT_EQ(to_text(ts, group_contents(ts, 1)), "b [ c d ] e");
  EXPECT_EQ(to_text(ts, TokenRange{3, 7}), "[ c d ] e");
  EXPECT_EQ(to_text(ts, TokenRange{2, 2}), "");
  EXPECT_EQ(to_text(ts, TokenRange{7, 100}), "f");
}

TEST(ToText, ClampsGroupLengthsThatOverrunTheStream) {
  TokenStream ts;
  size_t outer = ts.open_group(Delimiter::Parenthesis, Span::call_site());
  ts.ident("a", Span::call_site());
  ts.close_group(outer);
  ts[outer].group_len = 1000;
  EXPECT_EQ(to_text(ts), "( a )");
  EXPECT_FALSE(to_pretty_text(ts).empty());

  TokenStream nested = tokens("{ ( x ) y }");
  nested[1].group_len = 50;  // the inner group claims more than its parent holds
  // The brace's contents end at index 4. A length of 50 from index 1 is cut to that end, so y
  // moves inside the parenthesis instead of following it.
  EXPECT_EQ(to_text(nested), "{ ( x y ) }");
}

// The canonical text of lexed source lexes back to the very same tokens,
// spacing included.
TEST(ToText, CanonicalTextLexesBackToTheSameTokens) {
  const char* sources[] = {
      "impl<'a, T: ::core::fmt::Debug> X<'a> for Y where T: 'static { fn f(&self) -> &'a str { x.0.1 } }",
      "a+=b; c<<=d; e..=f; g::<h>(); 'i: loop {} j!= k; l&&m||n",
      "/// doc \"quoted\" #\n//! inner\nstruct S(r#type, b'\\'', '\\u{1F600}', 0x1Fu8, 1e-3, 2.);",
      "#[error(\"{0} {x:?}\", .0, x = self.x)] A(#[from] io::Error)",
  };
  for (const char* source : sources) {
    std::string text = to_text(tokens(source));
    // Comparing printed text covers spacing too: if the + of a+=b lost its joint flag, the second
    // text would read "a + = b".
    EXPECT_EQ(to_text(tokens(text)), text) << source;
  }
}

// The pretty form drops, merges or splits no token.
TEST(PrettyText, KeepsEveryToken) {
  const char* sources[] = {
      "impl<'a, T: ::core::fmt::Debug> X<'a> for Y where T: 'static { fn f(&self) -> &'a str { x.0.1 } }",
      "const _: () = { let x = !a && *b - -1 & &c; x?.y[0]; let f = |p| p..q; S { a, .. }; };",
      "#![allow(x)] ::core::compile_error! { \"a\" } a::b::<c>::d; 'l: loop { break 'l; }",
  };
  for (const char* source : sources) {
    TokenStream ts = tokens(source);
    std::vector<std::string> before, after;
    // A punct is compared by its character alone, so the pretty form may change its joint flag
    // without failing here.
    for (const Token& t : ts) before.push_back(t.is_punct() ? std::string(1, t.punct) : t.text);
    for (const Token& t : tokens(to_pretty_text(ts))) after.push_back(t.is_punct() ? std::string(1, t.punct) : t.text);
    EXPECT_EQ(after, before) << source;
  }
}

TEST(PrettyText, LaysOutGeneratedItemsLikeHandWrittenCode) {
  const char* source =
      "#[allow(unused_qualifications)] #[automatically_derived] "
      "impl<T: ::core::fmt::Debug> ::core::fmt::Display for E<T> where T: 'static { "
      "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
      "use quarvel::__private::AsDisplay as _; "
      "#[allow(unused_variables, deprecated)] "
      "match self { E::A(_0) => ::core::fmt::Display::fmt(_0, __formatter), "
      "E::B { path, .. } => __formatter.write_fmt(format_args!(\"read {path}\", path = path.as_display())), "
      "E::C {} => { if x { a(); } else { b(); } } } } } "
      "impl<T> ::core::convert::From<io::Error> for E<T> { fn from(source: io::Error) -> Self { E::A { 0: source } } } "
      "::core::compile_error! { \"bad\" }";
  // Braces are laid out by role: the bodies of impl, fn, match, if and the block arm are indented
  // by four spaces, while the pattern E::B { path, .. }, the value E::A { 0: source } and the
  // macro's braces stay on one line.
  const char* expected =
      "#[allow(unused_qualifications)]\n"
      "#[automatically_derived]\n"
      "impl<T: ::core::fmt::Debug> ::core::fmt::Display for E<T> where T: 'static {\n"
      "    fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {\n"
      "        use quarvel::__private::AsDisplay as _;\n"
      "        #[allow(unused_variables, deprecated)]\n"
      "        match self {\n"
      "            E::A(_0) => ::core::fmt::Display::fmt(_0, __formatter),\n"
      "            E::B { path, .. } => __formatter.write_fmt(format_args!(\"read {path}\", path = path.as_display())),\n"
      "            E::C {} => {\n"
      "                if x {\n"
      "                    a();\n"
      "                } else {\n"
      "                    b();\n"
      "                }\n"
      "            }\n"
      "        }\n"
      "    }\n"
      "}\n"
      "\n"
      "impl<T> ::core::convert::From<io::Error> for E<T> {\n"
      "    fn from(source: io::Error) -> Self {\n"
      "        E::A { 0: source }\n"
      "    }\n"
      "}\n"
      "\n"
      "::core::compile_error! { \"bad\" }\n";
  EXPECT_EQ(to_pretty_text(tokens(source)), expected);
}

TEST(PrettyText, StaysLinearOnDeepNesting) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "f { ";
  for (int i = 0; i < 100000; ++i) deep += "} ";
  std::string text = to_pretty_text(tokens(deep));
  // The bound is 200000 lines of 140 characters, or 28 million. Four more spaces per level without
  // a limit would need about 40 billion, so indentation has to stop growing at some depth.
  EXPECT_LT(text.size(), 100000u * 2 * 140);
  EXPECT_EQ(text.substr(0, 10), "f {\n    f ");
}

TEST(PrettyText, SpacesOperatorsByTheirRole) {
  struct Case {
    const char* source;
    const char* text;
  };
  // One character can have several roles: in "!a && *b - -1" the first minus is binary and gets
  // spaces on both sides, the second hugs its operand. Non-empty output ends in a newline, but an
  // empty stream gives an empty string.
  const Case cases[] = {
      {"let x = !a && *b - -1 ;", "let x = !a && *b - -1;\n"},
      {"f(&self, &mut x, &'a [u8; 4])", "f(&self, &mut x, &'a [u8; 4])\n"},
      {"Vec::<Vec<u8>>::new() as i32", "Vec::<Vec<u8>>::new() as i32\n"},
      {"fn f<'a>() -> &'a str {}", "fn f<'a>() -> &'a str {}\n"},
      {"x?.y[0].z()", "x?.y[0].z()\n"},
      {"|a, b| a..=b", "|a, b| a..=b\n"},
      {"#![doc = r\" d\"] struct S;", "#![doc = r\" d\"]\nstruct S;\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_pretty_text(tokens(c.source)), c.text) << c.source;
}

}  // namespace
}  // namespace quarvel
