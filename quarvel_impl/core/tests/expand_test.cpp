/*
 * Feeds small Rust declarations to the derive's code generator and compares the generated tokens
 * with hand-written Rust. Most tests go from declaration text through expand_text to one canonical
 * string, which is matched whole or in part. The span tests instead keep a Model and its output
 * stream, find tokens by name and compare their spans with identifiers of the input, because text
 * cannot show where a diagnostic would point. The remaining tests call single helpers for bounds,
 * patterns, Option types and initializers on parsed fields.
 */
#include "expand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "generics.h"
#include "model_fixture.h"
#include "span.h"
#include "syntax/parser.h"

namespace quarvel {
namespace {

using testing::canon;
using testing::expand_text;
using ::testing::HasSubstr;
using testing::Model;
using ::testing::Not;

// The helpers that append to a stream, writing to a stream of their own.
TokenStream unoptional_type(const TokenStream& ts, const Type& ty) {
  TokenStream out;
  // The qualified name looks in quarvel itself, so the call reaches the appending function with
  // three parameters and not this wrapper of the same name. The other wrappers below do the same.
  quarvel::unoptional_type(ts, ty, out);
  return out;
}
TokenStream fields_pat(const Vector<Field>& fields) {
  TokenStream out;
  quarvel::fields_pat(fields, out);
  return out;
}
TokenStream from_initializer(const Field& from_field, const Field* backtrace_field) {
  TokenStream out;
  quarvel::from_initializer(from_field, backtrace_field, out);
  return out;
}
TokenStream use_as_display(bool uses_as_display) {
  TokenStream out;
  quarvel::use_as_display(uses_as_display, out);
  return out;
}
// A null result means that the type does not count as an Option, so no type argument can be
// unwrapped.
bool type_is_option(const TokenStream& ts, const Type& ty) { return type_parameter_of_option(ts, ty) != nullptr; }

// The n-th output token that is the identifier `text`.
const Token* find_ident(const TokenStream& ts, std::string_view text, unsigned n = 0) {
  for (const Token& t : ts) {
    // The short circuit lets n drop only when the name matches, so n = 1 skips one occurrence and
    // returns the second. The result points into ts: it is valid only while that stream lives, and
    // callers step from it to neighboring tokens.
    if (t.is_ident(text) && n-- == 0) return &t;
  }
  return nullptr;
}

// --- whole outputs of the key cases ---------------------------------------

struct OutputCase {
  // Becomes the suffix of the test's name through the lambda at the end of the list, so it must be
  // unique there and made of characters GoogleTest accepts in a name.
  const char* name;
  const char* decl;
  // Goes through canon before the comparison, so the line breaks and indentation of the raw
  // strings carry no meaning.
  const char* expected;
};

class WholeOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(WholeOutput, MatchesTemplates) {
  const OutputCase& c = GetParam();
  // Equality covers the whole output, so a missing impl, an extra one or a changed order fails
  // here. The tests further down search for a part of the output and would not notice additions
  // elsewhere.
  EXPECT_EQ(expand_text(c.decl), canon(c.expected));
}

// The rows fix how the impls fit together. A struct without a message gets no Display impl, while
// an enum without variants does: its body is `match * self { }`, because Rust accepts an empty
// match on the uninhabited enum but not on a reference to it. For an Option source the `?` in
// `source . as_ref ( ) ?` makes source() return None early. A transparent source asks the inner
// error for its own source instead of returning the inner error, and its bound lacks the 'static
// that an ordinary source needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeOutput,
    ::testing::Values(
        OutputCase{"PlainUnitStruct", "struct E;",
                   R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E { })"},
        OutputCase{"EnumWithoutVariants", "enum E {}",
                   R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E { }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::fmt::Display for E {
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          #[allow(unused_variables, deprecated, clippy::used_underscore_binding)]
                          match * self { }
                        }
                      })"},
        OutputCase{"TransparentStructWithFrom", "#[error(transparent)] struct E(#[from] io::Error);",
                   R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E {
                        fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > {
                          use quarvel::__private::AsDynError as _ ;
                          use quarvel::__private::NotAnError as _ ;
                          ::core::error::Error::source ( self . 0 . as_dyn_error ( ) )
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::fmt::Display for E {
                        #[allow(clippy::used_underscore_binding)]
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          ::core::fmt::Display::fmt ( & self . 0 , __formatter )
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::convert::From < io::Error > for E {
                        #[allow(deprecated)]
                        fn from ( source : io::Error ) -> Self { E { 0 : source , } }
                      })"},
        OutputCase{"OptionSourceStruct", "#[error(\"x\")] struct E { source: Option<io::Error> }",
                   R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E {
                        fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > {
                          use quarvel::__private::AsDynError as _ ;
                          use quarvel::__private::NotAnError as _ ;
                          ::core::option::Option::Some ( self . source . as_ref ( ) ? . as_dyn_error ( ) )
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::fmt::Display for E {
                        #[allow(clippy::used_underscore_binding)]
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          #[allow(unused_variables, deprecated)]
                          let Self { source } = self ;
                          __formatter . write_str ( "x" )
                        }
                      })"},
        OutputCase{"FromWithDistinctBacktrace", "#[error(\"x\")] struct E(#[from] io::Error, Backtrace);",
                   R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E {
                        fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > {
                          use quarvel::__private::AsDynError as _ ;
                          use quarvel::__private::NotAnError as _ ;
                          ::core::option::Option::Some ( self . 0 . as_dyn_error ( ) )
                        }
                        quarvel::__private::provide_fn! {
                          fn provide < '_request > ( & '_request self , request : & mut ::core::error::Request < '_request > ) {
                            use quarvel::__private::QuarvelProvide as _ ;
                            self . 0 . quarvel_provide ( request ) ;
                            request . provide_ref :: < std::backtrace::Backtrace > ( & self . 1 ) ;
                          }
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::fmt::Display for E {
                        #[allow(clippy::used_underscore_binding)]
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          #[allow(unused_variables, deprecated)]
                          let Self ( _0 , _1 ) = self ;
                          __formatter . write_str ( "x" )
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::convert::From < io::Error > for E {
                        #[allow(deprecated)]
                        fn from ( source : io::Error ) -> Self {
                          E { 0 : source , 1 : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) , }
                        }
                      })"},
        OutputCase{
            "EnumSourceAndTransparentArms",
            R"(enum E { #[error("a")] A, #[error(transparent)] Other(Inner), #[error("b")] B(#[source] io::Error) })",
            R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E {
                        fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > {
                          use quarvel::__private::AsDynError as _ ;
                          use quarvel::__private::NotAnError as _ ;
                          #[allow(deprecated, non_shorthand_field_patterns)]
                          match self {
                            E :: A { .. } => ::core::option::Option::None ,
                            E :: Other { 0 : transparent } => ::core::error::Error::source ( transparent . as_dyn_error ( ) ) ,
                            E :: B { 0 : source , .. } => ::core::option::Option::Some ( source . as_dyn_error ( ) ) ,
                          }
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::fmt::Display for E {
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          #[allow(unused_variables, deprecated, clippy::used_underscore_binding)]
                          match self {
                            E :: A { } => __formatter . write_str ( "a" ) ,
                            E :: Other ( _0 ) => ::core::fmt::Display::fmt ( _0 , __formatter ) ,
                            E :: B ( _0 ) => __formatter . write_str ( "b" ) ,
                          }
                        }
                      })"},
        OutputCase{"GenericTransparentEnum", "enum E<T> { #[error(transparent)] Other(T) }",
                   R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl < T > ::core::error::Error for E < T >
                      where T : ::core::error::Error , Self : ::core::fmt::Debug + ::core::fmt::Display {
                        fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > {
                          use quarvel::__private::AsDynError as _ ;
                          use quarvel::__private::NotAnError as _ ;
                          #[allow(deprecated, non_shorthand_field_patterns)]
                          match self {
                            E :: Other { 0 : transparent } => ::core::error::Error::source ( transparent . as_dyn_error ( ) ) ,
                          }
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl < T > ::core::fmt::Display for E < T > where T : ::core::fmt::Display {
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          #[allow(unused_variables, deprecated, clippy::used_underscore_binding)]
                          match self {
                            E :: Other ( _0 ) => ::core::fmt::Display::fmt ( _0 , __formatter ) ,
                          }
                        }
                      })"},
        OutputCase{
            "EnumFromOptionWithOptionBacktrace",
            R"(enum E { #[error("x")] V { #[from] source: Option<io::Error>, #[backtrace] trace: Option<Backtrace> } })",
            R"(#[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::error::Error for E {
                        fn source ( & self ) -> ::core::option::Option < & ( dyn ::core::error::Error + 'static ) > {
                          use quarvel::__private::AsDynError as _ ;
                          use quarvel::__private::NotAnError as _ ;
                          #[allow(deprecated, non_shorthand_field_patterns)]
                          match self {
                            E :: V { source : source , .. } => ::core::option::Option::Some ( source . as_ref ( ) ? . as_dyn_error ( ) ) ,
                          }
                        }
                        quarvel::__private::provide_fn! {
                          fn provide < '_request > ( & '_request self , request : & mut ::core::error::Request < '_request > ) {
                            #[allow(deprecated)]
                            match self {
                              E :: V { trace : backtrace , .. } => {
                                if let ::core::option::Option::Some ( backtrace ) = backtrace {
                                  request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ;
                                }
                              }
                            }
                          }
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::fmt::Display for E {
                        fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {
                          #[allow(unused_variables, deprecated, clippy::used_underscore_binding)]
                          match self {
                            E :: V { source , trace } => __formatter . write_str ( "x" ) ,
                          }
                        }
                      }
                      #[allow(unused_qualifications)] #[automatically_derived]
                      impl ::core::convert::From < io::Error > for E {
                        #[allow(deprecated)]
                        fn from ( source : io::Error ) -> Self {
                          E :: V { source : ::core::option::Option::Some ( source ) ,
                                   trace : ::core::option::Option::Some ( std::backtrace::Backtrace::capture ( ) ) , }
                        }
                      })"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// --- provide ---------------------------------------------------------------

TEST(EnumProvide, ChoosesArmByBacktraceAndSourceRoles) {
  // The message on the enum serves the variants, which have none of their own. With at least one
  // backtrace field in the enum, a provide method is generated, and its match needs an arm for
  // every variant, so even G, which has no fields, gets an empty one.
  std::string out = expand_text(R"(#[error("x")] enum E {
      A { backtrace: Backtrace },
      B { #[source] #[backtrace] inner: Inner },
      C { #[source] inner: Inner, backtrace: Backtrace },
      D { #[source] inner: Inner, #[backtrace] trace: Backtrace },
      F { #[source] #[backtrace] inner: Option<Inner> },
      G,
      H { #[source] trace: Backtrace },
      I { source: my::Backtrace },
  })");
  // In the expected patterns the backtrace binding stands before the source binding whatever the
  // declaration order: C declares inner first, yet its arm begins with `backtrace : backtrace`.
  // Fields that an arm does not use fall under `..`, as inner does in D.
  const char* arms[] = {
      // A backtrace without a source: offered alone.
      "E :: A { backtrace : backtrace , .. } => { request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; }",
      // The source is the backtrace field: only forwarded.
      "E :: B { inner : source , .. } => { use quarvel::__private::QuarvelProvide as _ ; "
      "source . quarvel_provide ( request ) ; }",
      // A backtrace found by its type: forwarded first, then offered.
      "E :: C { backtrace : backtrace , inner : source , .. } => { use quarvel::__private::QuarvelProvide as _ ; "
      "source . quarvel_provide ( request ) ; "
      "request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; }",
      // An explicit #[backtrace] beside a source: the source is not asked.
      "E :: D { trace : backtrace , .. } => { request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; }",
      "E :: F { inner : source , .. } => { use quarvel::__private::QuarvelProvide as _ ; "
      "if let ::core::option::Option::Some ( source ) = source { source . quarvel_provide ( request ) ; } }",
      "E :: G { .. } => { }",
      // A source that is a backtrace by its type is bound once, as the source.
      "E :: H { trace : source , .. } => { use quarvel::__private::QuarvelProvide as _ ; "
      "source . quarvel_provide ( request ) ; }",
      "E :: I { source : source , .. } => { use quarvel::__private::QuarvelProvide as _ ; "
      "source . quarvel_provide ( request ) ; }",
  };
  // Joining the arms into one string, closed by the brace of the match, also checks their order
  // and that no further arm stands between or after them.
  std::string expected_match = "match self {";
  for (const char* arm : arms) expected_match += std::string(" ") + arm;
  expected_match += " }";
  EXPECT_THAT(out, HasSubstr(canon(expected_match)));
}

struct StructProvideCase {
  const char* decl;
  // The statements inside the provide method, without the braces around them.
  const char* body;
};

class StructProvide : public ::testing::TestWithParam<StructProvideCase> {};

TEST_P(StructProvide, Body) {
  const StructProvideCase& c = GetParam();
  std::string expected =
      "quarvel::__private::provide_fn! { "
      "fn provide < '_request > ( & '_request self , request : & mut ::core::error::Request < '_request > ) {";
  expected += c.body;
  // Closes the method and then the macro invocation. Together with the opening text this encloses
  // the body, so a statement added before or after it breaks the match.
  expected += "} }";
  EXPECT_THAT(expand_text(c.decl), HasSubstr(canon(expected)));
}

// A plain backtrace field is passed as `& self . backtrace`. An optional one is first matched
// through `& self . trace`, which already binds a reference, so `backtrace` is then passed without
// another `&`. When the field is absent at run time, nothing is offered for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructProvide,
    ::testing::Values(
        StructProvideCase{"struct E { backtrace: Backtrace }",
                          "request . provide_ref :: < std::backtrace::Backtrace > ( & self . backtrace ) ;"},
        StructProvideCase{
            "struct E { #[backtrace] source: Inner }",
            "use quarvel::__private::QuarvelProvide as _ ; self . source . quarvel_provide ( request ) ;"},
        // The struct forwards to its source even beside an explicit #[backtrace].
        StructProvideCase{"struct E { source: Option<Inner>, #[backtrace] trace: Option<Backtrace> }",
                          "use quarvel::__private::QuarvelProvide as _ ; "
                          "if let ::core::option::Option::Some ( source ) = & self . source { "
                          "source . quarvel_provide ( request ) ; } "
                          "if let ::core::option::Option::Some ( backtrace ) = & self . trace { "
                          "request . provide_ref :: < std::backtrace::Backtrace > ( backtrace ) ; }"}));

// A source alone is not enough for a provide method: without a backtrace field, neither the struct
// nor the enum gets one. The bare word covers the macro, the method and the forwarding call at
// once, since the names of all three contain it.
TEST(Provide, AbsentWithoutBacktraceField) {
  EXPECT_THAT(expand_text("struct E { source: Inner }"), Not(HasSubstr("provide")));
  EXPECT_THAT(expand_text("enum E { A(#[source] Inner), B }"), Not(HasSubstr("provide")));
}

// --- inferred bounds in the generated impls -------------------------------

struct WhereCase {
  const char* decl;
  const char* error_head;    // `impl ... ::core::error::Error for ... {`, without the `{`
  const char* display_head;  // `impl ... ::core::fmt::Display for ...`, or "" for none expected
};

class GeneratedWhere : public ::testing::TestWithParam<WhereCase> {};

TEST_P(GeneratedWhere, HeadsCarryInferredPredicates) {
  const WhereCase& c = GetParam();
  std::string out = expand_text(c.decl);
  // The appended brace anchors the end of the head. Without it, a where clause with surplus
  // predicates after the expected ones would still contain the expected text and pass.
  EXPECT_THAT(out, HasSubstr(canon(c.error_head) + " {")) << c.decl;
  // An empty display_head skips this check. It does not assert that the Display impl is absent, so
  // a row that cares about that needs a test of its own.
  if (*c.display_head) EXPECT_THAT(out, HasSubstr(canon(c.display_head) + " {")) << c.decl;
}

// The two impls collect their bounds separately. In the first row `{0}` prints a field of type T,
// so Display requires `T : Display`, while Error only requires that Self is Debug and Display. A
// source of type T puts `T : Error + 'static` on the Error impl and leaves Display alone. The
// user's own predicates come first in both, and a trailing comma in them must not produce a second
// comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratedWhere,
    ::testing::Values(
        WhereCase{"#[error(\"{0}\")] struct E<T>(T);",
                  "impl < T > ::core::error::Error for E < T > where Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T > ::core::fmt::Display for E < T > where T : ::core::fmt::Display"},
        WhereCase{"#[error(\"x\")] struct E<T> { source: T }",
                  "impl < T > ::core::error::Error for E < T > where T : ::core::error::Error + 'static , "
                  "Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T > ::core::fmt::Display for E < T >"},
        // One Option layer is removed for the source bound.
        WhereCase{"#[error(\"x\")] struct E<T> { source: Option<T> }",
                  "impl < T > ::core::error::Error for E < T > where T : ::core::error::Error + 'static , "
                  "Self : ::core::fmt::Debug + ::core::fmt::Display",
                  ""},
        // Two uses of one field: one predicate, traits in their order.
        WhereCase{"#[error(\"{inner:?} {inner}\")] struct S<T> { inner: T }",
                  "impl < T > ::core::error::Error for S < T > where Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T > ::core::fmt::Display for S < T > where T : ::core::fmt::Debug + ::core::fmt::Display"},
        WhereCase{"#[error(\"{0}\")] struct E<T>(T) where T: Clone;",
                  "impl < T > ::core::error::Error for E < T > where T : Clone , "
                  "Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T > ::core::fmt::Display for E < T > where T : Clone , T : ::core::fmt::Display"},
        WhereCase{"#[error(\"{0}\")] struct E<T>(T) where T: Clone, ;",
                  "impl < T > ::core::error::Error for E < T > where T : Clone , "
                  "Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T > ::core::fmt::Display for E < T > where T : Clone , T : ::core::fmt::Display"},
        // Lifetimes and consts are not type parameters: no Self predicate.
        WhereCase{"#[error(\"x\")] struct E<'a, const N: usize> { msg: &'a str }",
                  "impl < 'a , const N : usize > ::core::error::Error for E < 'a , N >", ""},
        WhereCase{"enum E<'a> { #[error(\"x\")] A(&'a str) }", "impl < 'a > ::core::error::Error for E < 'a >",
                  "impl < 'a > ::core::fmt::Display for E < 'a >"},
        // Source predicates of all variants come before Self; a repeat is dropped.
        WhereCase{"enum E<T, U> { #[error(\"a\")] A(#[source] T), #[error(\"b\")] B { source: U }, "
                  "#[error(\"c\")] C(#[source] T) }",
                  "impl < T , U > ::core::error::Error for E < T , U > where T : ::core::error::Error + 'static , "
                  "U : ::core::error::Error + 'static , Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T , U > ::core::fmt::Display for E < T , U >"},
        // A field type that does not mention the parameter gets no bound.
        WhereCase{"#[error(\"{0}\")] struct E<T>(&'static T, #[source] Box<dyn Fn(T)>);",
                  "impl < T > ::core::error::Error for E < T > where Self : ::core::fmt::Debug + ::core::fmt::Display",
                  "impl < T > ::core::fmt::Display for E < T >"}));

TEST(GeneratedWhere, NoWhereKeywordWithoutPredicates) {
  // Without type parameters there is neither a Self predicate nor an inferred one, so the keyword
  // has to go too, not just the list after it.
  std::string out = expand_text("#[error(\"x\")] enum E { A }");
  EXPECT_THAT(out, Not(HasSubstr("where")));
}

TEST(GeneratedWhere, FromImplKeepsOnlyTheOwnWhereClause) {
  std::string out = expand_text("#[error(\"{0}\")] struct E<T>(#[from] T) where T: Clone;");
  // The message prints T and the field is a source, so the other two impls need more bounds.
  // Building the value from a T needs none of them, and the brace right after Clone shows that
  // none was added.
  EXPECT_THAT(out, HasSubstr(canon("impl < T > ::core::convert::From < T > for E < T > where T : Clone") + " {"));
}

TEST(EnumDisplay, InheritedMessageOnUnitVariantAndAdapterImport) {
  // Variant A has no attribute and takes the enum's message. Variant B has its own with a
  // placeholder, which is what calls for the adapter trait.
  std::string out = expand_text(R"(#[error("e")] enum E { A, #[error("{x}")] B { x: i32 } })");
  EXPECT_THAT(out, HasSubstr(canon("E :: A { } => __formatter . write_str ( \"e\" ) ,")));
  // One variant that goes through the adapter brings it into scope for the whole match.
  size_t import = out.find(canon("use quarvel::__private::AsDisplay as _ ;"));
  // A missing import has to stop the test here, as npos would otherwise be compared as if it were
  // a position.
  ASSERT_NE(import, std::string::npos);
  EXPECT_LT(import, out.find(canon("match self")));
}

TEST(EnumDisplay, NoneWhenNoVariantHasAMessage) {
  std::string out = expand_text("enum E<T> { A(T), B }");
  EXPECT_THAT(out, Not(HasSubstr("::core::fmt::Display for")));
  // The impl still demands that Self is Display, although none was generated. Rust's Error trait
  // requires Display, so implementing it is left to the user of the derive.
  EXPECT_THAT(out, HasSubstr(canon("where Self : ::core::fmt::Debug + ::core::fmt::Display") + " {"));
}

TEST(EnumFrom, OneImplPerFromVariantInOrder) {
  std::string out = expand_text(
      R"(enum E { #[error("a")] A(#[from] io::Error), #[error("b")] B, #[error("c")] C { #[from] f: fmt::Error } })");
  // The source type makes each head unique, so the two searches cannot find the same impl. Variant
  // B has no #[from] field and contributes nothing between them.
  size_t first = out.find(canon("::core::convert::From < io::Error > for E"));
  size_t second = out.find(canon("::core::convert::From < fmt::Error > for E"));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // The initializer names the declared field f, while its value is the parameter, which is called
  // source whatever the field's name.
  EXPECT_THAT(out, HasSubstr(canon("E :: C { f : source , }")));
}

// --- spans that point diagnostics into the declaration ---------------------

TEST(Spans, TransparentSourceCallPointsAtKeyword) {
  Model model("#[error(transparent)] struct E(Inner);");
  // The stream is kept in a variable because find_ident returns pointers into it. Searching a
  // temporary would leave them dangling after the statement.
  TokenStream out = model.expand();
  Span keyword = model.ident_span("transparent");
  const Token* as_dyn = find_ident(out, "as_dyn_error");
  ASSERT_NE(as_dyn, nullptr);
  EXPECT_EQ(as_dyn->span, keyword);
  // `::core::error::Error::source` of the forwarding call, not the method name.
  const Token* forward = find_ident(out, "source", 1);
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->span, keyword);
  // Occurrence 0 is the name in `fn source`. It is generated and does not stand for anything the
  // user wrote, so it keeps the call site.
  EXPECT_TRUE(find_ident(out, "source", 0)->span.is_call_site());
}

TEST(Spans, EnumTransparentCallPointsAtVariantKeyword) {
  Model model("enum E { #[error(\"a\")] A, #[error(transparent)] B(Inner) }");
  TokenStream out = model.expand();
  const Token* as_dyn = find_ident(out, "as_dyn_error");
  ASSERT_NE(as_dyn, nullptr);
  // The keyword belongs to the attribute of variant B, so an inner type that is no error is
  // reported at that variant and not at the whole enum.
  EXPECT_EQ(as_dyn->span, model.ident_span("transparent"));
}

// A `source` call and the receiver it starts with carry the span where a
// field that is no error is reported, and what the receiver names (the
// method's `self`, the arm's binding) is declared with the same span, so the
// two resolve to each other whichever macro that span came from.
TEST(Spans, SourceReceiverIsDeclaredWithItsSpan) {
  struct Case {
    const char* decl;
    const char* name;  // the receiver's name
    const char* at;    // the input identifier whose span it has
    unsigned first;    // the output occurrence of `name` that declares it
  };
  // The occurrence numbers follow from the shape of the output. In a struct, `self` appears first
  // in `& self` and next as the receiver. In a transparent enum arm, `transparent` is first bound
  // by the pattern and then used. In the last row `source` is also the method's name, which takes
  // occurrence 0, so the binding is 1 and the use 2.
  const Case cases[] = {
      {"#[error(transparent)] struct E(Inner);", "self", "transparent", 0},
      {"#[error(\"x\")] struct E { #[source] cause: Inner }", "self", "source", 0},
      {"#[error(\"x\")] struct E { source: Option<Inner> }", "self", "source", 0},
      {"enum E { #[error(transparent)] A(Inner) }", "transparent", "transparent", 0},
      // After `fn source`.
      {"enum E { #[error(\"x\")] A { #[from] cause: Inner } }", "source", "from", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decl);
    Model model(c.decl);
    TokenStream out = model.expand();
    const Span span = model.ident_span(c.at);
    const Token* declared = find_ident(out, c.name, c.first);
    // The use is taken as the next occurrence after the declaration. This holds as long as the
    // generator puts no other token of that name between the two.
    const Token* used = find_ident(out, c.name, c.first + 1);
    ASSERT_TRUE(declared && used);
    EXPECT_EQ(declared->span, span);
    EXPECT_EQ(used->span, span);
    // The token after the receiver must be the dot of the method call. This confirms that the
    // right occurrence was found before the dot's own span is compared.
    ASSERT_TRUE(used[1].is_punct('.'));
    EXPECT_EQ(used[1].span, span);
  }
}

// `self` in `provide` resolves at the call site, where the method's `self`
// parameter is, and keeps the location of the source member.
TEST(Spans, ProvideSelfResolvesAtTheCallSite) {
  Model model("#[error(\"x\")] struct E { #[backtrace] source: Inner }");
  TokenStream out = model.expand();
  const Token* forward = find_ident(out, "quarvel_provide");
  ASSERT_NE(forward, nullptr);
  // The call reads `self . source . quarvel_provide`, so counting back from the method name gives
  // a dot, the member, another dot and, four tokens back, the receiver. The check below guards the
  // count if the shape of the call changes.
  const Token& self = forward[-4];
  ASSERT_TRUE(self.is_ident("self")) << to_text(out);
  // Here location_only keeps the place of the member for messages but drops its name resolution.
  // With the member's full span, a declaration written by another macro could make this `self`
  // fail to resolve to the parameter.
  EXPECT_EQ(self.span, model.ident_span("source").location_only());
  EXPECT_EQ(forward->span, model.ident_span("source"));
}

TEST(Spans, SourceConversionPointsAtAttributeAndOptionAccessAtMember) {
  Model model("#[error(\"x\")] struct E { #[source] cause: Option<Inner> }");
  TokenStream out = model.expand();
  const Token* as_dyn = find_ident(out, "as_dyn_error");
  const Token* as_ref = find_ident(out, "as_ref");
  ASSERT_TRUE(as_dyn && as_ref);
  // The two calls stand in one expression but fail for different reasons. A type that is no error
  // is reported where the user claimed it was one, at the #[source] attribute. The access through
  // Option is tied to the field itself.
  EXPECT_EQ(as_dyn->span, model.ident_span("source"));
  EXPECT_EQ(as_ref->span, model.ident_span("cause"));
}

TEST(Spans, EnumForwardingPointsAtSourceMemberExceptBinding) {
  // The backtrace is found by its type, without an attribute, so the arm forwards to the source
  // before it offers the backtrace. Unlike the conversion in source(), the forwarding call points
  // at the member `cause` and not at the attribute.
  Model model("enum E { #[error(\"x\")] V { #[source] cause: Inner, backtrace: Backtrace } }");
  TokenStream out = model.expand();
  const Token* call = find_ident(out, "quarvel_provide");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->span, model.ident_span("cause"));
  // The arm's binding right before `.quarvel_provide` keeps the call site.
  const Token* binding = call - 2;
  ASSERT_TRUE(binding->is_ident("source"));
  EXPECT_TRUE(binding->span.is_call_site());
}

// --- types passed through `$t:ty` --------------------------------------------

TEST(TypeFragments, BehaveLikeTheTypeWrittenOut) {
  // Each field type arrives in an invisible group, as from a macro's `$t:ty`.
  Model model(testing::tokens_with_invisible(
                  "#[error(\"x\")] struct E<T> { #[source] a: __open Option<T> __close, b: __open Backtrace __close }"),
              "fragments");
  // The model must have parsed before as_struct() is used, so a parse failure ends the test here.
  ASSERT_TRUE(model.ok());
  const Struct& s = model.as_struct();
  EXPECT_TRUE(s.fields[0].mentions_type_param);
  // Both answers depend on looking inside the group: taken as an opaque type, it would neither
  // mention T nor count as an Option, and the output would lack the bound and the `?` checked
  // below.
  EXPECT_TRUE(field_is_option(s.fields[0]));
  // Field b has no attribute, so it can only be recognized by its type, again through the group.
  ASSERT_NE(s.backtrace_field(), nullptr);
  EXPECT_EQ(s.backtrace_field()->member.ident.text, "b");
  const std::string out = to_text(model.expand());
  EXPECT_THAT(out, HasSubstr(canon("Some ( self . a . as_ref ( ) ? . as_dyn_error ( ) )")));
  EXPECT_THAT(out, HasSubstr(canon("T : ::core::error::Error + 'static")));
  EXPECT_THAT(out, HasSubstr(canon("request . provide_ref :: < std::backtrace::Backtrace > ( & self . b ) ;")));
}

// --- InferredBounds ----------------------------------------------------------

TEST(InferredBounds, KeysByTextAndKeepsFirstInsertionOrder) {
  // The parsed struct only supplies the generics, which have no where clause of their own. The
  // result therefore consists of the inserted bounds alone.
  Model model("struct S<T, U> { a: T }");
  ASSERT_TRUE(model.ok());
  InferredBounds bounds;
  TokenStream t1 = testing::tokens("T");
  TokenStream t2 = testing::tokens("T");  // same text, different spans
  bounds.insert(t1, testing::tokens("::core::fmt::Display"));
  bounds.insert(testing::tokens("Option<U>"), testing::tokens("::core::fmt::Debug"));
  // This key has the same text as the first one, so Debug joins the existing entry for T behind
  // Display and no third entry is made. The next insert repeats Display, which is already there,
  // and changes nothing. T stays ahead of Option<U> because its entry was created first.
  bounds.insert(t2, testing::tokens("::core::fmt::Debug"));
  bounds.insert(t2, testing::tokens("::core::fmt::Display"));
  TokenStream where = bounds.augment_where_clause(model.tokens(), *model.as_struct().generics);
  EXPECT_TOKENS(where, "where T : ::core::fmt::Display + ::core::fmt::Debug , Option<U> : ::core::fmt::Debug");
}

TEST(InferredBounds, EmptyCollectorLeavesOwnWhereClauseOrNothing) {
  Model with_where("struct S<T> where T: Clone { a: T }");
  Model without("struct S<T> { a: T }");
  ASSERT_TRUE(with_where.ok() && without.ok());
  InferredBounds bounds;
  EXPECT_TOKENS(bounds.augment_where_clause(with_where.tokens(), *with_where.as_struct().generics), "where T: Clone");
  // With no clause of its own and no inferred bound the result is an empty stream, not a lone
  // `where`, so callers can append it without a check.
  EXPECT_TRUE(bounds.augment_where_clause(without.tokens(), *without.as_struct().generics).empty());
}

TEST(InferredBounds, JoinsTheOwnWhereClauseWithOneSeparator) {
  struct Case {
    // A declaration that shows one way for the user's clause to end: without a comma, with one, or
    // right after the keyword.
    const char* item;
    const char* where;
  };
  // The new predicate needs exactly one comma in front of it when others precede it. A missing
  // comma is added, an existing one is reused, and after a bare `where` none is written and the
  // keyword is not repeated.
  const Case cases[] = {
      {"struct S<T> where T: Clone { a: T }", "where T: Clone , T : ::core::fmt::Debug + Send"},
      {"struct S<T> where T: Clone, { a: T }", "where T: Clone, T : ::core::fmt::Debug + Send"},
      {"struct S<T> where { a: T }", "where T : ::core::fmt::Debug + Send"},
  };
  for (const Case& c : cases) {
    Model model(c.item);
    ASSERT_TRUE(model.ok()) << c.item;
    InferredBounds bounds;
    bounds.insert(testing::tokens("T"), testing::tokens("::core::fmt::Debug"));
    // A second bound for the same type extends its predicate with `+`, so the result has `T :
    // Debug + Send` and not two entries for T.
    bounds.insert(testing::tokens("T"), testing::tokens("Send"));
    EXPECT_TOKENS(bounds.augment_where_clause(model.tokens(), *model.as_struct().generics), c.where) << c.item;
  }
}

// --- helpers -----------------------------------------------------------------

struct OptionCase {
  const char* ty;
  const char* inner;  // nullptr: not an option type
};

class OptionType : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionType, RemovesOneLayer) {
  const OptionCase& c = GetParam();
  // The parser takes whole declarations, so the type under test is wrapped as the only field of a
  // struct and read back from there.
  Model model(std::string("struct E { f: ") + c.ty + " }");
  ASSERT_TRUE(model.ok());
  const Type& ty = *model.as_struct().fields.at(0).ty;
  EXPECT_EQ(type_is_option(model.tokens(), ty), c.inner != nullptr) << c.ty;
  // For a type that is no Option the helper returns the type as it is, so the expected text falls
  // back to the input. Callers can therefore use it without asking first.
  EXPECT_TOKENS(unoptional_type(model.tokens(), ty), c.inner ? c.inner : c.ty);
}

// The last path segment decides, whatever precedes it: `my::Option::<E>` counts, while
// `Option<E>::Inner` does not, since it ends in Inner. The segment needs exactly one argument, and
// that must be a type, which rules out a lifetime, no arguments and two of them. A reference to an
// Option is no Option. Only one layer comes off, so `Option<Option<E>>` gives `Option<E>`.
INSTANTIATE_TEST_SUITE_P(Cases, OptionType,
                         ::testing::Values(OptionCase{"Option<Box<dyn Error>>", "Box<dyn Error>"},
                                           OptionCase{"std::option::Option<E>", "E"},
                                           OptionCase{"my::Option::<E>", "E"},
                                           OptionCase{"Option<Option<E>>", "Option<E>"},
                                           OptionCase{"Option<'a>", nullptr}, OptionCase{"Option", nullptr},
                                           OptionCase{"Option<T, U>", nullptr}, OptionCase{"Result<T, E>", nullptr},
                                           OptionCase{"&Option<E>", nullptr}, OptionCase{"Option<E>::Inner", nullptr}));

TEST(OptionType, LooksThroughInvisibleGroups) {
  Model model(testing::tokens_with_invisible("struct E { f: __open __open Option<__open E __close> __close __close }"),
              "grouped");
  ASSERT_TRUE(model.ok());
  const Type& ty = *model.as_struct().fields.at(0).ty;
  // Two nested groups surround the Option, so looking through a single one would not be enough.
  EXPECT_TRUE(type_is_option(model.tokens(), ty));
  const Type* inner = type_parameter_of_option(model.tokens(), ty);
  ASSERT_NE(inner, nullptr);
  // The argument comes back as written, still inside its own group. Looking through groups serves
  // to recognize the Option and does not unwrap what it contains.
  EXPECT_EQ(inner->kind, Type::Kind::Group);
}

TEST(FieldsPat, FormFollowsFirstField) {
  Model unit("struct E;");
  Model tuple("#[error(\"x\")] struct E(io::Error, String);");
  Model named("struct E { path: String, source: io::Error }");
  ASSERT_TRUE(unit.ok() && tuple.ok() && named.ok());
  // Without a first field to decide the form, braces are used. Rust accepts `E { }` as a pattern
  // for a unit struct or variant too, so the case needs no form of its own.
  EXPECT_TOKENS(fields_pat(unit.as_struct().fields), "{ }");
  TokenStream tuple_pat = fields_pat(tuple.as_struct().fields);
  // Tuple fields have no names to bind, so the pattern makes them up from the positions: field 0
  // becomes `_0` and field 1 `_1`.
  EXPECT_TOKENS(tuple_pat, "( _0 , _1 )");
  // The bindings point at the display attribute's literal, where positions
  // live, and resolve at the call site.
  EXPECT_EQ(tuple_pat[1].span, member_span(tuple.as_struct().fields[0].member).location_only());
  // Resolving at the call site does not make the span equal to the call site's, since it still has
  // the location of the literal.
  EXPECT_FALSE(tuple_pat[1].span.is_call_site());
  TokenStream named_pat = fields_pat(named.as_struct().fields);
  EXPECT_TOKENS(named_pat, "{ path , source }");
  // A named field is bound under its name as declared.
  EXPECT_EQ(named_pat[1].span, named.ident_span("path"));
}

// The uses of a named field's local in a message (from a placeholder or a
// `.name` shorthand) are copies of the field's name, so they resolve as the
// binding does, located where the user wrote them.
TEST(Spans, MessageUsesOfAFieldResolveAsItsBinding) {
  Model model(R"(#[error("{path} {}", .path)] struct E { path: String })");
  ASSERT_TRUE(model.ok());
  const TokenStream& args = model.as_struct().attrs.display->args;
  // Occurrence 1 is the field in the struct body. Occurrence 0 is the `.path` argument in the
  // attribute; the `{path}` inside the string literal is not a token and does not count.
  const Span declared = model.ident_span("path", 1);
  uint32_t declared_index = 0;
  // Finds the index of the field's token in the input. The span has to be compared as well as the
  // name, or the search would stop at the earlier `.path`. It ends because `declared` was taken
  // from a token of this same model.
  while (!(model.tokens()[declared_index].is_ident("path") && model.tokens()[declared_index].span == declared)) {
    ++declared_index;
  }
  const Span literal = model.as_struct().attrs.display->format.span;
  int uses = 0;
  for (const Token& t : args) {
    if (!t.is_ident("path")) continue;
    if (t.span == literal) continue;  // the named argument's name
    // The origin is an index into the input stream. It ties the copy to the field's declaration
    // even though its span shows a place in the message.
    EXPECT_EQ(t.origin, declared_index);
    EXPECT_TRUE(t.span.is_location_only());
    ++uses;
  }
  // One use comes from the placeholder `{path}` and one from the `.path` argument.
  EXPECT_EQ(uses, 2) << to_text(args);
}

TEST(FromInitializer, SourceAndBacktraceEntries) {
  Model plain("struct E(#[from] io::Error, Backtrace);");
  Model option("struct E { #[from] cause: Option<io::Error> }");
  ASSERT_TRUE(plain.ok() && option.ok());
  const auto& pf = plain.as_struct().fields;
  // The members are written by position, `0 :` and `1 :`, which Rust allows for tuple structs, so
  // one brace form serves both kinds. The captured backtrace goes through From::from, which
  // returns a Backtrace unchanged and also converts it for a field type such as Arc<Backtrace>.
  EXPECT_TOKENS(from_initializer(pf[0], &pf[1]),
                "{ 0 : source , 1 : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) , }");
  // A null backtrace field leaves just the source entry.
  EXPECT_TOKENS(from_initializer(pf[0], nullptr), "{ 0 : source , }");
  // The From impl takes the bare error, so for an optional field the initializer has to wrap it in
  // Some.
  EXPECT_TOKENS(from_initializer(option.as_struct().fields[0], nullptr),
                "{ cause : ::core::option::Option::Some ( source ) , }");
}

TEST(UseAsDisplay, OnlyWhenFlagged) {
  // Without the flag nothing is appended, which keeps an unused import out of the generated code.
  // With it, `as _` brings the trait's methods into scope without adding a name that could clash
  // with the user's.
  EXPECT_TRUE(use_as_display(false).empty());
  EXPECT_TOKENS(use_as_display(true), "use quarvel::__private::AsDisplay as _ ;");
}

}  // namespace
}  // namespace quarvel
