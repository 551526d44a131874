#include "syntax/quote.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel {
namespace {

TEST(Quote, SpellsTokensWithSpacingAndGroups) {
  static constexpr auto kTemplate = QUARVEL_TEMPLATE("#[allow(x)] impl #p ::core::A for #t -> '_r {}");
  TokenStream p;
  p.ident("P", Span::from_raw(7));
  TokenStream out;
  quote(out, kTemplate, Span::call_site(), {{"p", p}});
  // # [ allow ( x ) ] impl P : : core : : A for - > ' _r { }   (`#t` has no value)
  ASSERT_EQ(out.size(), 19u);
  EXPECT_TRUE(out[0].is_punct('#'));
  EXPECT_TRUE(out[1].is_group(Delimiter::Bracket));
  EXPECT_EQ(out[1].group_len, 3u);
  EXPECT_TRUE(out[5].is_ident("impl"));
  EXPECT_TRUE(out[6].is_ident("P"));
  EXPECT_EQ(out[6].span, Span::from_raw(7));
  EXPECT_TRUE(out[7].is_punct(':') && out[7].is_joint());
  EXPECT_FALSE(out[8].is_joint());
  EXPECT_TRUE(out[14].is_punct('-') && out[14].is_joint());
  EXPECT_FALSE(out[15].is_joint());
  EXPECT_TRUE(out[16].is_punct('\'') && out[16].is_joint());
  EXPECT_TRUE(out[17].is_ident("_r"));
  EXPECT_TRUE(out[18].is_group(Delimiter::Brace));
  EXPECT_EQ(out[18].group_len, 0u);
}

TEST(Quote, GroupsAroundHolesTakeTheLengthOfWhatFillsThem) {
  static constexpr auto kTemplate = QUARVEL_TEMPLATE("f ( #a , [ #b ] )");
  Token b;
  b.kind = TokenKind::Ident;
  b.text = "b";
  b.span = Span::from_raw(4);
  const auto a = [](TokenStream& o) {
    o.ident("x", Span::call_site());
    o.ident("y", Span::call_site());
  };
  TokenStream out;
  quote(out, kTemplate, Span::from_raw(1), {{"a", a}, {"b", b}});
  // f ( x y , [ b ] )
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[1].group_len, 5u);
  EXPECT_EQ(out[1].span, Span::from_raw(1));
  EXPECT_EQ(out[1].open_span, Span::from_raw(1));
  EXPECT_EQ(out[5].group_len, 1u);
  EXPECT_EQ(out[6].span, Span::from_raw(4));
}

// The search for a hole starts after the one filled last: holes named out
// of the list's order, more than once, or by a name that another hole's
// name starts with are all found.
TEST(Quote, HolesAreFoundInAnyOrderAndAnyNumberOfTimes) {
  static constexpr auto kTemplate = QUARVEL_TEMPLATE("#type #t #ty #t #type_args #x #type");
  Token t;
  t.kind = TokenKind::Ident;
  t.text = "t";
  TokenStream type;
  type.ident("type", Span::call_site());
  TokenStream args;
  args.punct('<', Spacing::Alone, Span::call_site());
  TokenStream out;
  quote(out, kTemplate, Span::call_site(), {{"t", t}, {"type_args", args}, {"type", type}});
  // type t t < type   (`#ty` and `#x` have no value)
  ASSERT_EQ(out.size(), 5u);
  EXPECT_TRUE(out[0].is_ident("type"));
  EXPECT_TRUE(out[1].is_ident("t"));
  EXPECT_TRUE(out[2].is_ident("t"));
  EXPECT_TRUE(out[3].is_punct('<'));
  EXPECT_TRUE(out[4].is_ident("type"));
}

// Whether the text is a template that `quote` reads whole.
bool well_formed(std::string_view text) {
  TokenStream scratch;
  return quote(scratch, Template{text}, Span::call_site());
}

// A malformed template is reported and, emitted anyway, still yields
// balanced groups.
TEST(Quote, MalformedTemplatesAreReportedAndEmitBalancedGroups) {
  EXPECT_TRUE(well_formed("a :: b ( [ { } ] ) 'c #d"));
  for (std::string_view bad : {"a ) b", "( a", "( a ]", "a ` b", "\"text\"", "0"}) {
    EXPECT_FALSE(well_formed(bad)) << bad;
  }
  const std::string deep(65, '(');
  EXPECT_FALSE(well_formed(deep));
  TokenStream out;
  EXPECT_FALSE(quote(out, QUARVEL_TEMPLATE("( a ( b ]"), Span::call_site()));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].group_len, 3u);
  EXPECT_EQ(out[2].group_len, 1u);
}

// The string literals of every `QUARVEL_TEMPLATE(...)` in `text`, adjacent
// literals joined.
std::vector<std::string> templates_in(const std::string& text) {
  std::vector<std::string> found;
  const std::string_view macro = "QUARVEL_TEMPLATE(";
  for (size_t at = text.find(macro); at != std::string::npos; at = text.find(macro, at + 1)) {
    size_t i = at + macro.size();
    std::string value;
    bool any = false;
    while (true) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      if (i >= text.size() || text[i] != '"') break;
      any = true;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      ++i;
    }
    if (any) found.push_back(value);
  }
  return found;
}

// Templates are read when they are emitted, so nothing checks them while
// the core compiles: this test reads every template in the core's sources.
TEST(Quote, EveryTemplateOfTheCoreIsWellFormed) {
  const std::filesystem::path src = std::filesystem::path(__FILE__).parent_path().parent_path() / "src";
  ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
  size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (entry.path().filename() == "quote.h") continue;  // its comment's example
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    for (const std::string& t : templates_in(text.str())) {
      EXPECT_TRUE(well_formed(t)) << entry.path() << ": " << t;
      ++count;
    }
  }
  // The expanders alone hold more than this; fewer means the sources were not found.
  EXPECT_GT(count, 40u);
}

}  // namespace
}  // namespace quarvel
