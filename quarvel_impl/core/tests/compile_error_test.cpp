/*
 * Checks which spans a CompileError records, that copies keep an entry of their own, and how
 * Result and Status hand an error on. The first two tests read the entries back directly. The last
 * one follows an error from failing() through QUARVEL_TRY in passes_on_error() to the caller, and
 * covers reads of the side that is not held.
 */
#include "compile_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "syntax/token.h"

namespace quarvel {
namespace {

TokenStream three_idents() {
  TokenStream ts;
  // Token i carries input span i, so the half-open range {1, 3} covers tokens 1 and 2 and must
  // report those spans as start and end.
  for (uint32_t i = 0; i < 3; ++i) ts.ident("x", Span::of_input(i));
  return ts;
}

TEST(CompileError, EntryAtASpanOrAcrossARange) {
  const TokenStream ts = three_idents();
  struct Case {
    CompileError error;
    Span start;
    Span end;
  };
  const Case cases[] = {
      {CompileError::at(Span::of_input(5), "at"), Span::of_input(5), Span::of_input(5)},
      {CompileError::spanning(ts, TokenRange{1, 3}, std::string("across")), Span::of_input(1), Span::of_input(2)},
      // An empty range, or one past the stream, is reported at the call site.
      {CompileError::spanning(ts, TokenRange{2, 2}, "empty"), Span::call_site(), Span::call_site()},
      {CompileError::spanning(ts, TokenRange{1, 9}, "past"), Span::call_site(), Span::call_site()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    ASSERT_EQ(c.error.entries().size(), 1u);
    EXPECT_EQ(c.error.entries()[0].start_span, c.start);
    EXPECT_EQ(c.error.entries().front().end_span, c.end);
  }
}

TEST(CompileError, CopiesOwnTheirEntry) {
  std::optional<CompileError> original = CompileError::at(Span::of_input(1), "first");
  CompileError copy = *original;
  CompileError assigned = CompileError::at(Span::of_input(2), "second");
  assigned = copy;
  // Destroying the source before the reads shows that neither copy points into it.
  original.reset();
  EXPECT_EQ(copy.message(), "first");
  EXPECT_EQ(assigned.message(), "first");
  EXPECT_EQ(assigned.entries()[0].start_span, Span::of_input(1));
}

Result<int> failing() { return CompileError::at(Span::call_site(), "failed"); }

Status passes_on_error() {
  // Returns early with the error, which moves from a Result<int> into a Status here.
  QUARVEL_TRY(failing());
  return Status::success();
}

TEST(Result, HoldsTheValueOrTheError) {
  Result<std::string> value = std::string("v");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "v");

  Result<int> failed = failing();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "failed");
  // Reading the side that is not there throws, for the C entry to catch.
  EXPECT_ANY_THROW((void)failed.value());
  EXPECT_ANY_THROW((void)value.error());

  Status passed_on = passes_on_error();
  ASSERT_FALSE(passed_on.ok());
  EXPECT_EQ(passed_on.error().message(), "failed");
}

}  // namespace
}  // namespace quarvel
