// Tests of window text: code page 437 both ways, cut to the buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

TEST_F(LayerTest, TextIsCodePage437BothWays) {
  HWND window = Open("text");
  const std::string text = "Caf\x82 \xC4\xC4 \xB3";  // é, box lines
  SetWindowText(window, text.c_str());
  EXPECT_EQ(Text(window), text);
  char small[4];
  EXPECT_EQ(GetWindowText(window, small, sizeof small), 3);
  EXPECT_STREQ(small, "Caf");
}

}  // namespace
