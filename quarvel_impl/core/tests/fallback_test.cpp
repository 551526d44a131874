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
      {"#[error(\"x\")] enum E { A }", "::core::error::Error for E where for<'workaround> E: ::core::fmt::Debug,",
       "::core::fmt::Display for E"},
      {"#[error(\"x\")] struct S<T: Clone + 'static = String>(T);",
       "<T: Clone + 'static> ::core::error::Error for S<T> where for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T: Clone + 'static> ::core::fmt::Display for S<T>"},
      {"#[error(\"x\")] struct S<T>(T) where T: Clone;",
       "<T> ::core::error::Error for S<T> where T: Clone, for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T> ::core::fmt::Display for S<T> where T: Clone"},
      {"#[error(\"x\")] struct S<T> where T: Clone, { t: T }",
       "<T> ::core::error::Error for S<T> where T: Clone, for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T> ::core::fmt::Display for S<T> where T: Clone,"},
      {"#[error(\"x\")] struct S<T> where { t: T }",
       "<T> ::core::error::Error for S<T> where for<'workaround> S<T> : ::core::fmt::Debug,",
       "<T> ::core::fmt::Display for S<T> where"},
      {"#[error(\"x\")] pub enum E<'a, T: 'a, const N: usize = 4> { A(&'a [T; N]) }",
       "<'a, T: 'a, const N: usize> ::core::error::Error for E<'a, T, N> "
       "where for<'workaround> E<'a, T, N> : ::core::fmt::Debug,",
       "<'a, T: 'a, const N: usize> ::core::fmt::Display for E<'a, T, N>"},
      {"#[error(\"x\")] union U { a: u8 }", "::core::error::Error for U where for<'workaround> U: ::core::fmt::Debug,",
       "::core::fmt::Display for U"},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.decl);
    TokenStream out = fallback(p.decl, CompileError::at(Span::call_site(), "boom"));
    EXPECT_TOKENS(out, "::core::compile_error! { \"boom\" } " + placeholders(c.error_head, c.display_head)) << c.decl;
  }
}

TEST(Fallback, TheTypeNameKeepsItsSpanAndTheTemplateUsesTheCallSite) {
  ParsedSource p("#[error(transparent)] struct Thing;");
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

// The `Display` placeholder comes only where the full expansion would have
// implemented `Display`; anywhere else the user writes `Display`, which a
// placeholder would conflict with.
TEST(Fallback, DisplayPlaceholderOnlyWhereTheExpansionHasDisplay) {
  struct Case {
    const char* decl;
    bool display;
  };
  const Case cases[] = {
      {"#[error(\"x\")] struct S;", true},
      {"#[error(transparent)] struct S(u8);", true},
      {"#[error = \"malformed\"] struct S;", true},
      {"struct S { #[error(\"on a field\")] a: u8 }", false},
      {"struct S;", false},
      {"union U { a: u8 }", false},
      {"#[error(\"x\")] union U { a: u8 }", true},
      {"enum E {}", true},
      {"enum E { A, B }", false},
      {"enum E { #[error(\"a\")] A, B }", true},
      {"enum E { #[error(transparent)] A(u8), #[error(transparent)] B(u8) }", true},
      {"enum E { #[error(transparent)] A(u8), B }", false},
      {"#[error(transparent)] enum E { A(u8), B }", true},
  };
  for (const Case& c : cases) {
    ParsedSource p(c.decl);
    const std::string text = to_text(fallback(p.decl, CompileError::at(Span::call_site(), "boom")));
    EXPECT_EQ(text.find(testing::canon("::core::fmt::Display for")) != std::string::npos, c.display) << c.decl;
    // Without the placeholder the `Error` impl also asks `Display` of the
    // type without checking it, so a type without one gets no error.
    EXPECT_EQ(text.find(testing::canon(": ::core::fmt::Debug + ::core::fmt::Display ,")) != std::string::npos,
              !c.display)
        << text;
  }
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
      {"#[error(\"x\")] union U { a: u8 }", "union as errors are not supported"},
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

// A rejected enum keeps the `From` impls of the variants that pass their own
// rules, so that `?` into it keeps compiling; variants at fault, and a later
// variant converting from a type already converted from, get none.
TEST(Derive, RejectedEnumKeepsTheSoundFromImpls) {
  ParsedSource p(R"(#[error("x")] enum E {
      Io(#[from] io::Error),
      #[source] Bad(#[from] Bad),
      Opt(#[from] Option<Fmt>),
      Again(#[from] Fmt),
      Extra(#[from] Num, u8),
      Unmarked,
  })");
  const std::string text = to_text(derive(p.decl));
  EXPECT_EQ(compile_errors(derive(p.decl)), 1);
  EXPECT_NE(text.find("the #[source] attribute belongs on a specific field"), std::string::npos) << text;
  for (const char* kept : {"From < io::Error > for E", "From < Fmt > for E"}) {
    EXPECT_NE(text.find(testing::canon(kept)), std::string::npos) << kept;
  }
  EXPECT_NE(text.find(testing::canon("E :: Opt { 0 : ::core::option::Option::Some ( source ) , }")), std::string::npos);
  for (const char* dropped : {"From < Bad >", "E :: Again", "From < Num >"}) {
    EXPECT_EQ(text.find(testing::canon(dropped)), std::string::npos) << dropped;
  }
}

TEST(Derive, FromImplsOnlyWhenTheModelWasBuilt) {
  // The model fails (a malformed attribute), and a rejected struct has no
  // variant that could be sound: no `From` impl either way.
  for (const char* decl : {"#[error(\"x\")] enum E { A(#[from] io::Error), #[error = 1] B }",
                           "#[error(\"x\")] #[source] struct S(#[from] io::Error);"}) {
    ParsedSource p(decl);
    EXPECT_EQ(to_text(derive(p.decl)).find("From"), std::string::npos) << decl;
  }
}

TEST(Derive, TheModelPassesTheFirstErrorUp) {
  ParsedSource p("struct S(#[error(transparent, x)] u8);");
  Input input;
  Status read = Input::from_parsed(p.decl, input);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), "unexpected token");
  EXPECT_EQ(compile_errors(derive(p.decl)), 1);
}

TEST(Derive, AcceptedDeclarationsGetNoCompileError) {
  for (const char* decl : {"#[error(\"x\")] struct S;", "#[error(transparent)] struct S(std::io::Error);",
                           "enum E { #[error(\"a\")] A, #[error(\"b {0}\")] B(u8) }"}) {
    ParsedSource p(decl);
    Input input;
    Status read = Input::from_parsed(p.decl, input);
    ASSERT_TRUE(read.ok()) << decl << ": " << read.error().message();
    Status valid = input.validate();
    EXPECT_TRUE(valid.ok()) << decl << ": " << valid.error().message();
    EXPECT_EQ(compile_errors(derive(p.decl)), 0) << decl;
  }
}

}  // namespace
}  // namespace quarvel
