/*
 * Checks how a parsed error type's fields get their roles (source, from, backtrace) and what an
 * enum reports about its variants as a whole. Model parses a Rust declaration written as text, and
 * the queries run on the resulting Struct or Enum. Most of the checks are table rows fed to one
 * parameterized test, so a new rule is usually a new row. The span tests stand apart, because they
 * compare places in the declaration instead of names.
 */
#include "prop.h"

#include <gtest/gtest.h>

#include <string>

#include "model_fixture.h"
#include "span.h"

namespace quarvel {
namespace {

using testing::Model;

// "name", "#0" for a position, "-" for none.
std::string describe(const Field* field) {
  // A null pointer means that no field has the role. Neither "-" nor "#0" can be mistaken for a
  // field name, as Rust identifiers hold no such characters.
  if (!field) return "-";
  if (field->member.is_named()) return field->member.ident.text;
  return "#" + std::to_string(field->member.index);
}

// The four expectations use the notation of describe(). The last one differs from backtrace when a
// single field has both jobs: for `#[from] #[backtrace] inner: A` the backtrace is inner, but the
// distinct backtrace is "-".
struct RoleCase {
  const char* decl;
  const char* source;
  const char* from;
  const char* backtrace;
  const char* distinct_backtrace;
};

class StructRoles : public ::testing::TestWithParam<RoleCase> {};

TEST_P(StructRoles, PicksEachRoleByAttributeThenConvention) {
  const RoleCase& c = GetParam();
  Model model(c.decl);
  // ASSERT leaves the test here on a mismatch, so as_struct() is not reached for a declaration
  // that isn't a struct.
  ASSERT_TRUE(model.is_struct());
  const Struct& s = model.as_struct();
  EXPECT_EQ(describe(s.source_field()), c.source);
  EXPECT_EQ(describe(s.from_field()), c.from);
  EXPECT_EQ(describe(s.backtrace_field()), c.backtrace);
  EXPECT_EQ(describe(s.distinct_backtrace_field()), c.distinct_backtrace);
}

const RoleCase kStructRolesCases[] = {
    RoleCase{"struct E { source: io::Error }", "source", "-", "-", "-"},
    // An attribute beats the name, even on a later field.
    RoleCase{"struct E { source: A, #[source] cause: B }", "cause", "-", "-", "-"},
    RoleCase{"struct E { #[from] inner: A }", "inner", "inner", "-", "-"},
    // `#[from]` beats the name too.
    RoleCase{"struct E { source: A, #[from] inner: B }", "inner", "inner", "-", "-"},
    RoleCase{"struct E(#[from] A, Backtrace);", "#0", "#0", "#1", "#1"},
    RoleCase{"struct E { #[from] #[backtrace] inner: A }", "inner", "inner", "inner", "-"},
    RoleCase{"struct E { a: Backtrace, #[backtrace] b: Backtrace }", "-", "-", "b", "b"},
    RoleCase{"struct E { #[backtrace] b: Trace, a: std::backtrace::Backtrace }", "-", "-", "b", "b"},
    RoleCase{"struct E { trace: Option<Backtrace> }", "-", "-", "-", "-"},
    RoleCase{"struct E { #[backtrace] trace: Option<Backtrace> }", "-", "-", "trace", "trace"},
    // Neither a raw `r#source` nor a tuple field is a source by convention.
    RoleCase{"struct E { r#source: A }", "-", "-", "-", "-"},
    RoleCase{"struct E(A, B);", "-", "-", "-", "-"},
    RoleCase{"struct E;", "-", "-", "-", "-"},
};

// ValuesIn copies the rows, and their pointers refer to string literals, which live as long as the
// program.
INSTANTIATE_TEST_SUITE_P(Cases, StructRoles, ::testing::ValuesIn(kStructRolesCases));

struct BacktraceTypeCase {
  const char* ty;
  bool is_backtrace;
};

class BacktraceType : public ::testing::TestWithParam<BacktraceTypeCase> {};

TEST_P(BacktraceType, JudgesByLastPathSegmentOnly) {
  const BacktraceTypeCase& c = GetParam();
  Model model(std::string("struct E { f: ") + c.ty + " }");
  ASSERT_TRUE(model.is_struct());
  const Field& f = model.as_struct().fields.at(0);
  // The answer worked out from the tokens and the one given by the field must agree, so both are
  // held to the same expectation.
  EXPECT_EQ(type_is_backtrace(model.tokens(), *f.ty), c.is_backtrace) << c.ty;
  EXPECT_EQ(f.is_backtrace(), c.is_backtrace) << c.ty;
}

// The path in front is ignored, but the last segment must be exactly Backtrace without generic
// arguments: `<X as Tr>::Backtrace` counts, `Backtrace<T>` and `Backtrace::Inner` don't. A
// wrapper, reference or parentheses around the type also rule it out.
const BacktraceTypeCase kBacktraceTypeCases[] = {
    BacktraceTypeCase{"Backtrace", true},           BacktraceTypeCase{"std::backtrace::Backtrace", true},
    BacktraceTypeCase{"::a::b::Backtrace", true},   BacktraceTypeCase{"<X as Tr>::Backtrace", true},
    BacktraceTypeCase{"Option<Backtrace>", false},  BacktraceTypeCase{"Box<Backtrace>", false},
    BacktraceTypeCase{"&'static Backtrace", false}, BacktraceTypeCase{"Backtrace<T>", false},
    BacktraceTypeCase{"MyBacktrace", false},        BacktraceTypeCase{"Backtrace::Inner", false},
    BacktraceTypeCase{"(Backtrace)", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, BacktraceType, ::testing::ValuesIn(kBacktraceTypeCases));

TEST(SourceSpan, PrefersSourceThenFromAttributeThenMember) {
  Model model("struct E { #[from] #[source] a: A, #[from] b: B, c: C }");
  ASSERT_TRUE(model.is_struct());
  const auto& fields = model.as_struct().fields;
  EXPECT_EQ(fields[0].source_span(), model.ident_span("source"));
  // The occurrence number counts from 0: the first `from` belongs to field a, so 1 selects the
  // attribute on b. Field a itself points at `source`, although its `from` is written earlier.
  EXPECT_EQ(fields[1].source_span(), model.ident_span("from", 1));
  EXPECT_EQ(fields[2].source_span(), model.ident_span("c"));
}

TEST(SourceSpan, TupleFieldUsesItsPositionSpan) {
  Model model("#[error(\"{0}\")] struct E(A);");
  ASSERT_TRUE(model.is_struct());
  const Field& only = model.as_struct().fields.at(0);
  // With no name to point at, the span comes from the member's index. It must still be a real
  // place in the source, not the call site.
  EXPECT_EQ(only.source_span(), member_span(only.member));
  EXPECT_FALSE(only.source_span().is_call_site());
}

struct EnumCase {
  const char* decl;
  bool has_source;
  bool has_display;
  bool has_backtrace;
};

class EnumQueries : public ::testing::TestWithParam<EnumCase> {};

TEST_P(EnumQueries, AnswerOverAllVariants) {
  const EnumCase& c = GetParam();
  Model model(c.decl);
  ASSERT_TRUE(model.ok());
  const Enum& e = model.as_enum();
  EXPECT_EQ(e.has_source(), c.has_source);
  EXPECT_EQ(e.has_display(), c.has_display);
  EXPECT_EQ(e.has_backtrace(), c.has_backtrace);
}

// A source or backtrace in one variant is enough for the whole enum. Display holds when there is a
// message somewhere or when no variant lacks transparent, which is why the empty enum has it. A
// transparent variant also counts as having a source: `#[error(transparent)] A(X), B` gives a
// source but no Display.
const EnumCase kEnumQueriesCases[] = {
    EnumCase{"enum E {}", false, true, false},
    EnumCase{"enum E { A, B(X) }", false, false, false},
    EnumCase{"enum E { A, B(#[source] X) }", true, false, false},
    EnumCase{"enum E { A { source: X } }", true, false, false},
    // One message is enough for a Display impl.
    EnumCase{"enum E { #[error(\"a\")] A, B }", false, true, false},
    EnumCase{"#[error(\"e\")] enum E { A, B }", false, true, false},
    // Transparent everywhere, directly or inherited from the enum.
    EnumCase{"enum E { #[error(transparent)] A(X), #[error(transparent)] B(Y) }", true, true, false},
    EnumCase{"#[error(transparent)] enum E { A(X), B(Y) }", true, true, false},
    // Only some variants transparent and no message: no Display.
    EnumCase{"enum E { #[error(transparent)] A(X), B }", true, false, false},
    EnumCase{"enum E { A, B { trace: Backtrace } }", false, false, true},
    EnumCase{"enum E { A { #[backtrace] t: Option<Backtrace> } }", false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EnumQueries, ::testing::ValuesIn(kEnumQueriesCases));

}  // namespace
}  // namespace quarvel
