// What an install holds, relative to its prefix: the programs (and the
// program that zendril-cli runs, in libexec), the help, the
// manual pages, the samples and the desktop's files. The install test and
// the package test hold the installed tree and the package to this list.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// The icon theme's sizes.
inline constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 128, 256};

inline std::vector<std::string> ExpectedInstalledFiles() {
  std::vector<std::string> files = {
      "bin/keldorin",
      "bin/tape.exe",
      "bin/zendril",
      "share/applications/zendril.desktop",
      "share/doc/zendril/changelog.gz",
      "share/doc/zendril/copyright",
      "share/man/man1/keldorin.1.gz",
      "share/man/man1/tape.exe.1.gz",
      "share/man/man1/zendril.1.gz",
      "share/metainfo/zendril.metainfo.xml",
      "share/mime/packages/zendril.xml",
      "share/zendril/Tape.Hlp",
      "share/zendril/samples/SAMPLE.TP",
      "share/zendril/samples/listings/DEEP.LST",
      "share/zendril/samples/listings/OFFICE.LST",
      "share/zendril/samples/listings/OFFICE_Z.LST",
      "share/zendril/samples/tape/1-system.tar.gz",
      "share/zendril/samples/tape/2-projects.zip",
      "share/zendril/samples/tape/3-private.zip",
      "share/zendril/samples/tape/LABEL.TXT",
  };
#ifdef WITH_ZENDRIL_CLI
  files.push_back("bin/zendril-cli");
  files.push_back("libexec/zendril/zendril-cli-full");
  files.push_back("lib/systemd/system/zendril-web.service");
#endif
#ifdef WITH_ZENDRIL_CLI_PAGE
  files.push_back("share/man/man1/zendril-cli.1.gz");
#endif
  for (const char* icon : {"zendril", "zendril-dir-file", "zendril-search"}) {
    for (int size : kThemeSizes) {
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      files.push_back("share/icons/hicolor/" + folder + "/apps/" + icon + ".png");
    }
    files.push_back(std::string("share/icons/hicolor/scalable/apps/") + icon + ".svg");
  }
  std::sort(files.begin(), files.end());
  return files;
}
