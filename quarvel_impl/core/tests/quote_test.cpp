#include "syntax/quote.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarvel
