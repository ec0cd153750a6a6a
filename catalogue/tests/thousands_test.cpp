// Thousands separators: at most two, before the last three and six digits.
#include "catalogue/thousands.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks comma insertion in place and from a number, around the lengths where a first and a second
// comma appear; a ten-digit value keeps four leading digits together.
TEST(InsertThousands, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},           {"0", "0"},           {"123", "123"},
      {"1234", "1,234"},  {"123456", "123,456"}, {"1234567", "1,234,567"},
      {"4294967295", "4294,967,295"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char text[16];
    // Nonzero filler exposes a terminator that was not moved along with the digits.
    std::memset(text, 'x', sizeof text);
    std::strcpy(text, c.in);
    EXPECT_EQ(InsertThousands(text), text);
    EXPECT_STREQ(text, c.out);
  }
}

TEST(InsertThousands, FromAValue) {
  EXPECT_EQ(ThousandsText(0), "0");
  EXPECT_EQ(ThousandsText(65450), "65,450");
  EXPECT_EQ(ThousandsText(4294967295u), "4294,967,295");
}

}  // namespace
