// Draws the screenshots of docs/ with the real program on Qt's offscreen
// platform: Zendril starts on the sample catalogue as WINMAIN starts it,
// then a user's clicks open the volume list of a tape and a file list window
// on one of its volumes, and each window is saved as a PNG file.
//   make_screenshots SAMPLE.TP FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/tables.h"
#include "catalogue_files/program_state.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_testing.h"

namespace wt = window_testing;

namespace {

// The tape and volume shown: the sample's second tape has three volumes.
constexpr int kTape = 1;
constexpr int kVolume = 0;

bool Save(const wt::Picture& picture, const std::string& path) {
  if (picture.width == 0 || !wt::SavePicture(picture, path)) {
    std::fprintf(stderr, "make_screenshots: %s was not drawn\n", path.c_str());
    return false;
  }
  std::printf("%s (%d x %d)\n", path.c_str(), picture.width, picture.height);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SAMPLE.TP FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[2];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  program.appInstance = wt::StartInstance(ZendrilResources());
  if (!RegisterZendrilClasses(program.appInstance)) return 1;
  InstallCatalogueHooks();
  if (!KeepCommandLineWord(argv[1])) return 1;
  program.mainWindow = CreateDialog(program.appInstance, "Tape_List_Dlg", nullptr, nullptr);
  if (program.mainWindow == nullptr) return 1;
  ShowWindow(program.mainWindow, SW_SHOW);
  wt::Pump();
  if (tapeCount <= kTape) {
    std::fprintf(stderr, "make_screenshots: %s holds no tape %d\n", argv[1], kTape + 1);
    return 1;
  }

  bool saved = true;
  wt::SelectListItem(program.mainWindow, IDC_TAPE_LIST, kTape);
  saved &= Save(wt::GrabWindow(program.mainWindow), folder + "/tape_list.png");

  // The volume list is modal: it is drawn, and the file list opened, from
  // inside its own loop.
  wt::WhenModal([&](const wt::Modal& volumes) {
    wt::SelectListItem(volumes.window, IDC_VOLUME_LIST, kVolume);
    saved &= Save(wt::GrabModal(volumes), folder + "/volume_list.png");
    wt::ClickControl(volumes.window, CMD_VIEW_VOLUME);
    const std::vector<HWND> fileLists = wt::TopLevelWindows("Dir_File");
    saved &= !fileLists.empty() && Save(wt::GrabWindow(fileLists.front()), folder + "/file_list.png");
    wt::ClickControl(volumes.window, CMD_EXIT);
  });
  wt::ClickControl(program.mainWindow, CMD_SELECT_TAPE);
  wt::Pump();
  return saved ? 0 : 1;
}
