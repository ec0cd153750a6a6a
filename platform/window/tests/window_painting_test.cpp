// Tests of painting: lines and text on their pixels, the system font's
// metrics, fonts made, selected and freed, and repainting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

// Drawing is checked by reading it back: a test stores a painter, GrabClient returns the client
// area as a picture, and single pixels are compared with the colours below. Metrics read inside
// the painter are needed after the grab, so the painter has to run first. Fonts are checked
// through a window's device context and the metrics it reports, without looking at pixels. The
// repaint test looks only at the messages gathered in received.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;

// Both of the two low bytes must be under 0x60, so 0xFF5F5F5F counts as ink and 0xFF606060 does
// not; the paler edges of smoothed letters are left out.
bool Dark(std::uint32_t pixel) { return (pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60; }

TEST_F(LayerTest, LinesAndTextLandOnTheirPixels) {
  HWND window = Open("paint");
  TEXTMETRIC system{};
  painter = [&](HDC context) {
    GetTextMetrics(context, &system);
    MoveTo(context, 10, 50);
    LineTo(context, 60, 50);  // the end point is not drawn
    MoveTo(context, 80, 20);
    LineTo(context, 80, 40);
    TextOut(context, 100, 60, "Hi", 2);
  };
  const Picture picture = GrabClient(window);
  ASSERT_GT(picture.width, 150);
  EXPECT_EQ(picture.At(5, 5), kWhite) << "the class's white background";
  // The line from 10 to 60 covers x 10 to 59, so 59 is the last black pixel and 60 stays white.
  for (int x : {10, 35, 59}) EXPECT_EQ(picture.At(x, 50), kBlack) << x;
  EXPECT_EQ(picture.At(60, 50), kWhite);
  EXPECT_EQ(picture.At(9, 50), kWhite);
  EXPECT_EQ(picture.At(35, 49), kWhite);
  EXPECT_EQ(picture.At(35, 51), kWhite);
  EXPECT_EQ(picture.At(80, 20), kBlack);
  EXPECT_EQ(picture.At(80, 39), kBlack);
  EXPECT_EQ(picture.At(80, 40), kWhite);

  // The text cell starts at (100, 60): ink inside it, none above or left of it.
  int inkTop = 1000, inkLeft = 1000, inkCount = 0;
  // The scan begins 20 rows above and 10 columns left of the cell, so stray ink would pull inkTop
  // or inkLeft below its limit. Starting at x 90 keeps out the line drawn at x 80.
  for (int y = 40; y < 60 + system.tmHeight + 5; ++y) {
    for (int x = 90; x < 140; ++x) {
      if (!Dark(picture.At(x, y))) continue;
      ++inkCount;
      inkTop = std::min(inkTop, y);
      inkLeft = std::min(inkLeft, x);
    }
  }
  EXPECT_GT(inkCount, 20);
  EXPECT_GE(inkTop, 60);
  EXPECT_LE(inkTop, 60 + system.tmInternalLeading + 3);
  EXPECT_GE(inkLeft, 100);
  EXPECT_LE(inkLeft, 103);

  // The system font: a bold face near 16 pixels, reported consistently.
  EXPECT_EQ(system.tmHeight, system.tmAscent + system.tmDescent);
  EXPECT_GE(system.tmHeight, 16);
  EXPECT_LE(system.tmHeight, 21);
  EXPECT_EQ(system.tmWeight, FW_BOLD);
  EXPECT_GT(system.tmAveCharWidth, 4);
  EXPECT_GE(system.tmMaxCharWidth, system.tmAveCharWidth);
}

TEST_F(LayerTest, FontsAreMadeSelectedAndFreed) {
  HWND window = Open("fonts");
  struct Case {
    int height;
    int weight;
  } cases[] = {{15, FW_BOLD}, {24, FW_NORMAL}, {-12, FW_NORMAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    LOGFONT description{};
    description.lfHeight = c.height;
    description.lfWeight = c.weight;
    description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    description.lfClipPrecision = CLIP_TT_ALWAYS;
    description.lfQuality = PROOF_QUALITY;
    description.lfPitchAndFamily = VARIABLE_PITCH;
    std::strcpy(description.lfFaceName, "Arial");
    HFONT font = CreateFontIndirect(&description);
    ASSERT_NE(font, nullptr);
    HDC context = GetDC(window);
    HGDIOBJ former = SelectObject(context, font);
    EXPECT_EQ(former, GetStockObject(SYSTEM_FONT)) << "the default font is the system font";
    TEXTMETRIC metrics;
    GetTextMetrics(context, &metrics);
    // The sign of lfHeight picks what is measured: 24 asks for a whole cell of 23 to 25 pixels,
    // -12 for 11 to 13 once the internal leading is taken off.
    if (c.height > 0) {
      EXPECT_NEAR(metrics.tmHeight, c.height, 1) << "a positive height is the cell";
    } else {
      EXPECT_NEAR(metrics.tmHeight - metrics.tmInternalLeading, -c.height, 1);
    }
    EXPECT_EQ(metrics.tmWeight, c.weight);
    EXPECT_FALSE(DeleteObject(font)) << "still selected";
    // Selecting the former font releases this one from the context; only then can DeleteObject
    // succeed.
    EXPECT_EQ(SelectObject(context, former), font);
    EXPECT_TRUE(DeleteObject(font));
    ReleaseDC(window, context);
  }
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr) << "stock objects stay";
}

TEST_F(LayerTest, InvalidatingRepaintsWithWmPaint) {
  HWND window = Open("invalid");
  Pump();
  // The first Pump has handled the messages left from opening, so a WM_PAINT found later comes
  // from the invalidation.
  received.clear();
  InvalidateRect(window, nullptr, TRUE);
  Pump();
  EXPECT_GE(Only(received, WM_PAINT).size(), 1u);
}

}  // namespace
