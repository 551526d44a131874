#include "syntax/xid.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(Xid, StartAndContinueAsRustIdentifiers) {
  struct Case {
    uint32_t code;
    bool start;
    bool continues;
  };
  const Case cases[] = {
      {'a', true, true},        {'Z', true, true},      {'_', false, true},
      {'7', false, true},       {'-', false, false},    {0xAA, true, true},     // the first range of both tables
      {0xE4, true, true},       {0x4E00, true, true},   {0x0301, false, true},  // a combining mark
      {0x0663, false, true},                                                    // ARABIC-INDIC DIGIT THREE
      {0x00A0, false, false},   {0x2192, false, false}, {0x1F600, false, false},
      {0xE01EF, false, true},  // the last range of the continue table
      {0x10FFFF, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_xid_start(c.code), c.start) << std::hex << c.code;
    EXPECT_EQ(is_xid_continue(c.code), c.continues) << std::hex << c.code;
  }
}

}  // namespace
}  // namespace quarvel
