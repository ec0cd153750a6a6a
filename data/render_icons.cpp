// Draws Zendril's three icons as the PNG files of the desktop's icon theme,
// <folder>/hicolor/<size>x<size>/apps/<name>.png, from the drawings the
// windows show, so that both always show the same pictures.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "catalogue_windows/resources/resources.h"
#include "platform/window/window_testing.h"

namespace {

// The sizes the icon theme asks for.
constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct ThemeIcon {
  const char* resource;  // the name the windows load it by
  const char* file;      // the name the desktop looks it up by
};
constexpr ThemeIcon kIcons[] = {
    {"Zendril", "zendril"}, {"Dir_File", "zendril-dir-file"}, {"Search", "zendril-search"}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  HINSTANCE instance = window_testing::StartInstance(ZendrilResources());
  for (int size : kThemeSizes) {
    const std::filesystem::path place = std::filesystem::path(argv[1]) / "hicolor" /
                                        (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code error;
    std::filesystem::create_directories(place, error);
    for (const ThemeIcon& icon : kIcons) {
      const std::string path = (place / (std::string(icon.file) + ".png")).string();
      const window_testing::Picture picture = window_testing::DrawIcon(instance, icon.resource, size);
      if (picture.width != size || !window_testing::SavePicture(picture, path)) {
        std::fprintf(stderr, "%s: cannot draw %s\n", argv[0], path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
