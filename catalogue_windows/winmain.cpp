// Zendril's start-up and message loop, and the hooks through which the
// catalogue closes the views and ends the program.
#include "catalogue_windows/winmain.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "catalogue/tables.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_windows/file_list_layout.h"
#include "catalogue_windows/file_list_window.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/search_results_window.h"
#include "catalogue_windows/tape_list_window.h"

namespace {

constexpr int kFatalTextSize = 128;
// A shorter command-line word opens nothing at start.
constexpr std::size_t kShortestOpenedWord = 3;

struct ClassDescription {
  const char* name;
  WindowProcedure procedure;
  int extraBytes;
  const char* icon;
  const char* menu;
};

bool Register(HINSTANCE instance, const ClassDescription& description) {
  WNDCLASS windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = description.procedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = description.extraBytes;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIcon(instance, description.icon);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = description.menu;
  windowClass.lpszClassName = description.name;
  return RegisterClass(&windowClass) != 0;
}

void FatalExit(int messageId) {
  char text[kFatalTextSize] = "";
  LoadString(program.appInstance, static_cast<UINT>(messageId), text, sizeof text);
  FatalAppExit(0, text);
}

// The first word of the command line, a quoted one without its quotes.
std::string FirstCommandLineWord(const char* commandLine) {
  const char* p = commandLine;
  while (*p == ' ') ++p;
  if (*p != '"') return std::string(p, std::strcspn(p, " "));
  // A quoted word, as the window layer writes an argument with blanks: up to
  // the closing quote (or the end), a doubled quote standing for one.
  std::string word;
  for (++p; *p != '\0'; ++p) {
    if (*p == '"') {
      if (p[1] != '"') break;
      ++p;
    }
    word += *p;
  }
  return word;
}

}  // namespace

bool RegisterZendrilClasses(HINSTANCE instance) {
  if (LoadString(instance, IDS_APP_NAME, program.appName, sizeof program.appName) <= 0) return false;
  const ClassDescription classes[] = {
      {program.appName, WNDPROC, DLGWINDOWEXTRA, "Zendril", "Zendril"},
      {"Dir_File", DIR_FILE_LIST_DLG_PROC, kListWindowExtraBytes, "Dir_File", "Dir_File"},
      {"Search_File", SEARCH_LIST_DLG_PROC, kListWindowExtraBytes, "Search", "Search_File"},
  };
  for (const ClassDescription& description : classes) {
    if (!Register(instance, description)) return false;
  }
  return true;
}

bool KeepCommandLineWord(const char* commandLine) {
  program.tapeFilePath[0] = '\0';
  if (commandLine == nullptr) return true;
  const std::string word = FirstCommandLineWord(commandLine);
  if (word.empty()) return true;
  // The prompts change the current directory: the name is made whole while
  // it still means the file the user named. A word too short to be opened
  // at start stays as it is.
  std::string path = word;
  if (word.size() >= kShortestOpenedWord) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(word, error);
    if (!error) path = whole.string();
  }
  if (path.size() >= sizeof program.tapeFilePath) {
    // Cutting the name would open, or create, some other file.
    ShowMessage(IDS_PATH_TOO_LONG, word.substr(0, 255).c_str(), nullptr, nullptr, program.appName,
                MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  std::memcpy(program.tapeFilePath, path.c_str(), path.size() + 1);
  return true;
}

void InstallCatalogueHooks() { SetCatalogueHooks(CloseCatalogueViews, FatalExit); }

int WINMAIN(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int /*showState*/) {
  if (previous == nullptr && !RegisterZendrilClasses(instance)) return 0;
  program.appInstance = instance;
  InstallCatalogueHooks();
  KeepCommandLineWord(commandLine);

  program.mainWindow = CreateDialog(instance, "Tape_List_Dlg", nullptr, nullptr);
  if (program.mainWindow == nullptr) return 0;
  // Shown whatever show state the program was started with.
  ShowWindow(program.mainWindow, SW_SHOW);

  MSG message{};
  while (GetMessage(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return message.wParam;
}
