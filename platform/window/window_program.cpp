// The entry of a program on the window layer, its fatal exit, and the free
// memory the system reports.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/window/window_classes.h"
#include "platform/window/window_program.h"
#include "platform/window/window_prompts.h"
#include "platform/window/window_queue_internal.h"
#include "platform/window/window_resources_internal.h"

namespace {

// Qt ends the process without a word of help when it cannot open a display;
// say how to reach the window instead.
bool DisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && platform[0] != '\0') return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && display[0]) || (wayland && wayland[0]);
}

// One argument as one word of the command line: as it is, or, when it
// holds a blank or a quote (or nothing), in quotes with its quotes doubled,
// so that a file name with blanks stays one word.
void AppendWord(std::string& line, const char* argument) {
  const std::string word = argument ? argument : "";
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    line += word;
    return;
  }
  line += '"';
  for (char c : word) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

}  // namespace

int RunWindowProgram(int argc, char** argv, const ResourceModule& resources, WinMainProcedure winMain) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "program";
  if (!DisplayReachable()) {
    std::fprintf(stderr,
                 "%s: there is no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Run it on a desktop, or serve the window over VNC and connect a VNC viewer to 127.0.0.1:5900:\n"
                 "  QT_QPA_PLATFORM=vnc:addr=127.0.0.1:port=5900 %s\n",
                 program, program);
    return 1;
  }
  QApplication application(argc, argv);
  // The desktop entry installed for the program bears its name: the desktop
  // takes the windows' task bar icon and name from it.
  QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
  HINSTANCE instance = window_layer::CreateInstance(resources);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    AppendWord(commandLine, argv[i]);
  }
  return winMain(instance, nullptr, commandLine.c_str(), SW_SHOWNORMAL);
}

void FatalAppExit(UINT, const char* text) {
  const std::string message = text ? text : "";
  if (window_layer::TheHooks().fatalAppExit) {
    window_layer::TheHooks().fatalAppExit(message);
    return;
  }
  if (QApplication::instance() != nullptr) {
    MessageBox(nullptr, message.c_str(), "Fatal Application Exit", MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
  } else {
    std::fprintf(stderr, "Fatal Application Exit: %s\n", message.c_str());
  }
  std::fflush(nullptr);
  // No cleanup: the program's state is past saving, and Qt's objects live
  // on the stack of the entry.
  std::_Exit(1);
}

DWORD GetFreeSpace(UINT) {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    unsigned long long kilobytes = 0;
    fields >> kilobytes;
    const unsigned long long bytes = kilobytes * 1024ULL;
    return bytes > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                      : static_cast<DWORD>(bytes);
  }
  return 0;
}
