// Tests of the resources: strings cut to the buffer, names without regard to
// case, icons drawn at the size asked for, pictures saved as PNG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/tests/layer_fixture.h"

namespace fs = std::filesystem;
using namespace layer_test;
using namespace window_testing;

namespace {

TEST_F(LayerTest, StringsAreCutToTheBufferAndNamesIgnoreCase) {
  char buffer[8];
  EXPECT_EQ(LoadString(instance, 100, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Zendril");
  char small[5];
  EXPECT_EQ(LoadString(instance, 100, small, sizeof small), 4);
  EXPECT_STREQ(small, "Zend");
  EXPECT_EQ(LoadString(instance, 999, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_NE(LoadIcon(instance, "zendril"), nullptr);
  EXPECT_EQ(LoadIcon(instance, "nothing"), nullptr);
  EXPECT_NE(LoadMenu(instance, "MAIN_MENU"), nullptr);
  EXPECT_EQ(LoadMenu(instance, "NONE"), nullptr);
}

// An icon drawn in SVG is drawn afresh at each size; an XPM one is scaled.
TEST_F(LayerTest, IconsAreDrawnAtTheSizeAskedFor) {
  for (int size : {16, 32, 256}) {
    SCOPED_TRACE(size);
    const Picture drawn = DrawIcon(instance, "drawn", size);
    ASSERT_EQ(drawn.width, size);
    ASSERT_EQ(drawn.height, size);
    EXPECT_EQ(drawn.At(size / 4, size / 2), 0xFFFF0000u);
    EXPECT_EQ(drawn.At(size / 4 * 3, size / 2) >> 24, 0u) << "transparent";
    const Picture scaled = DrawIcon(instance, "Zendril", size);
    ASSERT_EQ(scaled.width, size);
    EXPECT_EQ(scaled.At(size / 2, size / 2), 0xFFFFFFFFu);
  }
  EXPECT_EQ(DrawIcon(instance, "Zendril", 32).At(0, 0), 0xFF000000u) << "as drawn, at its own size";
  EXPECT_EQ(DrawIcon(instance, "nothing", 32).width, 0);
}

// A picture saved as PNG is a file of its size.
TEST_F(LayerTest, PicturesSaveAsPngFiles) {
  const fs::path file = fs::temp_directory_path() / ("layer_icon_" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(SavePicture(DrawIcon(instance, "drawn", 24), file.string()));
  std::ifstream in(file, std::ios::binary);
  std::string header(24, '\0');
  in.read(header.data(), 24);
  EXPECT_EQ(header.substr(1, 3), "PNG");
  EXPECT_EQ(static_cast<unsigned char>(header[19]), 24u) << "width";
  EXPECT_EQ(static_cast<unsigned char>(header[23]), 24u) << "height";
  EXPECT_FALSE(SavePicture(Picture{}, file.string()));
  fs::remove(file);
}

}  // namespace
