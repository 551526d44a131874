#include <string>

#include "expand.h"
#include "syntax/printer.h"
#include "test_util.h"

namespace quarvel {
namespace {

using testing::ParsedSource;

// The two placeholder impls that follow the compile errors, given the head
// of each impl after `impl` and the where-clauses.
std::string placeholders(const std::string& error_head, const std::string& display_head) {
  return "#[allow(unused_qualifications)] #[automatically_derived] impl " + error_head +
         " { } "
         "#[allow(unused_qualifications)] #[automatically_derived] impl " +
         display_head +
         " { fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {"
         " ::core::unreachable!() } }";
}

TEST(Fallback, PlaceholderImplsForEveryShapeOfGenerics) {
  struct Case {
    const char* decl;
    const char* error_head;
    const char* display_head;
  };
  const Case cases[] = {
      {"enum E { A }", "::core::error::Error for E where for<'workaround> E: ::core::fmt::Debug,",
       "::core::fmt::Display for E"},
      {"struct S<T: Clone + 'static = String>(T);",
       "<T: Clone + 'static> ::core::error::Error for S<T> where for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T: Clone + 'static> ::core::fmt::Display for S<T>"},
      {"struct S<T>(T) where T: Clone;",
       "<T> ::core::error::Error for S<T> where T: Clone, for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T> ::core::fmt::Display for S<T> where T: Clone"},
      {"struct S<T> where T: Clone, { t: T }",
       "<T> ::core::error::Error for S<T> where T: Clone, for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T> ::core::fmt::Display for S<T> where T: Clone,"},
      {"struct S<T> where { t: T }",
       "<T> ::core::error::Error for S<T> where for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T> ::core::fmt::Display for S<T> where"},
      {"pub enum E<'a, T: 'a, const N: usize = 4> { A(&'a [T; N]) }",
       "<'a, T: 'a, const N: usize> ::core::error::Error for E<'a, T, N> "
       "where for<'workaround> E<'a, T, N> : ::core::fmt::Debug,",
       "<'a, T: 'a, const N: usize> ::core::fmt::Display for E<'a, T, N>"},
      {"union U { a: u8 }", "::core::error::Error for U where for<'workaround> U: ::core::fmt::Debug,",
       "::core::fmt::Display for U"},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.decl);
    TokenStream out = fallback(p.decl, CompileError::at(Span::call_site(), "boom"));
    EXPECT_TOKENS(out, "::core::compile_error! { \"boom\" } " + placeholders(c.error_head, c.display_head)) << c.decl;
  }
}

TEST(Fallback, TheTypeNameKeepsItsSpanAndTheTemplateUsesTheCallSite) {
  ParsedSource p("struct Thing;");
  const Span ident = p.ts()[p.decl.ident].span;
  TokenStream out = fallback(p.decl, CompileError::at(Span::of_input(0), "boom"));
  int named = 0;
  for (const Token& t : out) {
    if (t.is_ident("Thing")) {
      EXPECT_EQ(t.span, ident);
      ++named;
    } else if (t.span != Span::of_input(0)) {  // the rendered error carries its own span
      EXPECT_TRUE(t.span.is_call_site()) << t.text;
    }
  }
  EXPECT_EQ(named, 3);  // both impls and the predicate
  EXPECT_EQ(to_text(out).find("quarvel"), std::string::npos);
}

// Counts `compile_error` invocations in the output.
int compile_errors(const TokenStream& out) {
  int n = 0;
  for (const Token& t : out) n += t.is_ident("compile_error") ? 1 : 0;
  return n;
}

TEST(Derive, RejectedDeclarationsGetOneErrorAndThePlaceholders) {
  struct Case {
    const char* decl;
    const char* message;
  };
  const Case cases[] = {
      {"union U { a: u8 }", "union as errors are not supported"},
      // Two problems: the item's attribute comes first.
      {"#[error] struct S { #[source(x)] a: u8 }", "expected attribute arguments in parentheses: #[error(...)]"},
      {"enum E { #[error(\"a\")] #[error(\"b\")] A, #[source = 1] B(u8) }",
       "only one #[error(...)] attribute is allowed"},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.decl);
    TokenStream out = derive(p.decl);
    const std::string text = to_text(out);
    EXPECT_EQ(compile_errors(out), 1) << c.decl;
    EXPECT_NE(text.find(testing::canon(std::string("{ \"") + c.message + "\" }")), std::string::npos) << text;
    EXPECT_NE(text.find(testing::canon("::core::error::Error for")), std::string::npos) << text;
    EXPECT_NE(text.find(testing::canon("::core::unreachable!()")), std::string::npos) << text;
  }
}

TEST(Derive, TryExpandPassesTheFirstErrorUp) {
  ParsedSource p("struct S(#[error(transparent, x)] u8);");
  Result<TokenStream> out = try_expand(p.decl);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message(), "unexpected token");
}

TEST(Derive, AcceptedDeclarationsGetNoCompileError) {
  for (const char* decl : {"#[error(\"x\")] struct S;", "#[error(transparent)] struct S(std::io::Error);",
                           "enum E { #[error(\"a\")] A, #[error(\"b {0}\")] B(u8) }"}) {
    ParsedSource p(decl);
    Result<TokenStream> out = try_expand(p.decl);
    ASSERT_TRUE(out.ok()) << decl << ": " << out.error().message();
    EXPECT_EQ(compile_errors(derive(p.decl)), 0) << decl;
  }
}

}  // namespace
}  // namespace quarvel
