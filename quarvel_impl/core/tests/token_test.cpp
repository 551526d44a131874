#include "syntax/token.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarvel {
namespace {

// Texts on both sides of the inline capacity, and the empty one.
std::vector<std::string> sample_texts() {
  return {"", "x", std::string(TokenText::kInlineCapacity, 'a'), std::string(TokenText::kInlineCapacity + 1, 'b'),
          "\"a format string long enough to live on the heap {0}\""};
}

TEST(TokenText, CopiesMovesAndAssignmentsKeepTheText) {
  for (const std::string& s : sample_texts()) {
    SCOPED_TRACE(s);
    TokenText original(s);
    EXPECT_EQ(original, s);
    EXPECT_EQ(original.size(), s.size());

    TokenText copy(original);
    EXPECT_EQ(copy, s);
    EXPECT_EQ(original, s);

    TokenText moved(std::move(copy));
    EXPECT_EQ(moved, s);

    TokenText assigned("something else entirely, and long enough for the heap");
    assigned = original;
    EXPECT_EQ(assigned, s);
    TokenText move_assigned("short");
    move_assigned = std::move(assigned);
    EXPECT_EQ(move_assigned, s);

    // Copies own their text: changing one leaves the other alone.
    copy = original;
    original = "changed";
    EXPECT_EQ(copy, s);
  }
}

TEST(TokenText, AssignmentFromItselfOrAPartOfItself) {
  for (const std::string& s : sample_texts()) {
    SCOPED_TRACE(s);
    TokenText t(s);
    const TokenText& same = t;
    t = same;
    EXPECT_EQ(t, s);
    t = std::string_view(t.view()).substr(s.empty() ? 0 : 1);
    EXPECT_EQ(t, s.empty() ? s : s.substr(1));
  }
}

TEST(TokenText, ReadsLikeAString) {
  TokenText t("r#type");
  EXPECT_TRUE(t == "r#type");
  EXPECT_TRUE(t != "type");
  EXPECT_TRUE(t == TokenText("r#type"));
  EXPECT_EQ(t[0], 'r');
  EXPECT_EQ(std::string(t.begin(), t.end()), "r#type");
  EXPECT_EQ("id " + t, "id r#type");
  EXPECT_EQ(t + "!", "r#type!");
  const std::string as_string = t;
  EXPECT_EQ(as_string, "r#type");
  EXPECT_TRUE(TokenText().empty());
}

// Streams grow by copying and moving their tokens; long texts must survive.
TEST(TokenStream, TextsSurviveGrowthAndAppending) {
  const std::string long_text(3 * TokenText::kInlineCapacity, 'z');
  TokenStream a;
  for (int i = 0; i < 100; ++i) a.literal(i % 2 == 0 ? long_text : "\"s\"", Span::call_site());
  TokenStream b;
  b.reserve_more(1);
  b.append(a);
  b.append(a);
  ASSERT_EQ(b.size(), 200u);
  for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i].text, i % 2 == 0 ? long_text : "\"s\"") << i;
}

// Nesting far past what fits before the first growth: every end comes back,
// innermost first.
TEST(GroupEnds, KeepsEveryEndPastGrowth) {
  GroupEnds ends;
  EXPECT_TRUE(ends.empty());
  for (uint64_t end = 1; end <= 100; ++end) ends.push(end * 7);
  for (uint64_t end = 100; end >= 1; --end) {
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.innermost(), end * 7);
    ends.pop();
  }
  EXPECT_TRUE(ends.empty());
}

}  // namespace
}  // namespace quarvel
