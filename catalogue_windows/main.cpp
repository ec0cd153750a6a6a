// The zendril program: the window layer runs WINMAIN over Zendril's resources.
// The words --help and --version are answered on standard output before any
// window exists, so they work without a display.
#include <cstdio>
#include <string>

#include "catalogue_windows/resources/resources.h"
#include "catalogue_windows/winmain.h"

#ifndef ZENDRIL_VERSION
#define ZENDRIL_VERSION "0"
#endif

namespace {

// Also the usage block of the manual page zendril.1, which a test holds to it.
constexpr const char* kUsageText =
    "Usage: zendril [FILE]\n"
    "       zendril --help\n"
    "       zendril --version\n"
    "\n"
    "Zendril keeps a catalogue of backup tapes: the volumes of each tape and the\n"
    "directories and files of each volume.\n"
    "\n"
    "  FILE       a Tape Data File (*.Tp) to open at start; a relative name means\n"
    "             the file in the current directory. A missing file brings up\n"
    "             the \"Open Tape Data File\" prompt, where a new name starts an\n"
    "             empty catalogue file. A name of one or two characters opens\n"
    "             nothing. The name is one argument, blanks and all; only the\n"
    "             first argument counts.\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// The first argument, whole: a file name may hold blanks.
std::string FirstWord(int argc, char** argv) { return argc > 1 && argv[1] ? argv[1] : ""; }

}  // namespace

int main(int argc, char** argv) {
  const std::string word = FirstWord(argc, argv);
  if (word == "--help") {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  if (word == "--version") {
    std::printf("zendril %s\n", ZENDRIL_VERSION);
    return 0;
  }
  return RunWindowProgram(argc, argv, ZendrilResources(), WINMAIN);
}
