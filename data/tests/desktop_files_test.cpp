// The desktop's files as the desktop's own checkers see them, and
// as they name one another: the entry, the metainfo and the file type.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"
#include "testing/process.h"

namespace fs = std::filesystem;

using test_support::Lines;
using test_support::ProcessResult;
using test_support::ReadAll;
using test_support::RunProgram;

namespace {

// Runs the desktop's validators on the source tree's data folder, then compares single values
// across the entry, the metainfo and the file type definition. The values come from plain text
// searches, not from an XML or key file parser, and a value that is not found reads the same as an
// empty one.
const fs::path kData = fs::path(SOURCE_DIR) / "data";

// The value of `key=` in a desktop entry, or of an element's first text.
std::string EntryValue(const std::string& entry, const std::string& key) {
  for (const std::string& line : Lines(entry)) {
    // The first match wins, whatever group it stands in. The "=" must follow the key at once, so
    // "Name" matches neither "GenericName=" nor a translated "Name[de]=".
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return std::string();
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return std::string();
  // The search starts past `open`, so the quote that ends `<mime-type type="` is not taken for the
  // closing one.
  const std::size_t to = text.find(close, from + open.size());
  return to == std::string::npos ? std::string() : text.substr(from + open.size(), to - from - open.size());
}

TEST(DesktopFilesTest, TheEntryPassesDesktopFileValidate) {
  const ProcessResult result = RunProgram({"desktop-file-validate", (kData / "zendril.desktop").string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // Warnings and hints leave the status at 0, so the output must be empty too.
  EXPECT_EQ(result.out + result.err, "");
}

TEST(DesktopFilesTest, TheMetainfoPassesAppstreamcliValidate) {
  const ProcessResult result =
      RunProgram({"appstreamcli", "validate", "--no-net", "--pedantic", (kData / "zendril.metainfo.xml").string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // "P:" marks pedantic hints, which do not change the exit status.
  EXPECT_EQ(result.out.find("P:"), std::string::npos) << result.out;
}

TEST(DesktopFilesTest, TheFilesNameOneAnother) {
  const std::string entry = ReadAll(kData / "zendril.desktop");
  const std::string metainfo = ReadAll(kData / "zendril.metainfo.xml");
  const std::string type = Between(ReadAll(kData / "zendril-mime.xml"), "<mime-type type=\"", "\"");
  EXPECT_EQ(type, "application/x-zendril-tape-data");
  EXPECT_EQ(EntryValue(entry, "Name"), "Zendril");
  EXPECT_EQ(EntryValue(entry, "GenericName"), "Tape Catalogue");
  EXPECT_EQ(EntryValue(entry, "Exec"), "zendril %f");
  EXPECT_EQ(EntryValue(entry, "Icon"), "zendril");
  EXPECT_EQ(EntryValue(entry, "MimeType"), type + ";");
  EXPECT_EQ(Between(metainfo, "<launchable type=\"desktop-id\">", "<"), "zendril.desktop");
  EXPECT_EQ(Between(metainfo, "<mediatype>", "<"), type);
  // Only the first release element is read, so a new project version needs its entry above the
  // older ones.
  EXPECT_EQ(Between(metainfo, "<release version=\"", "\""), PROJECT_VERSION_TEXT);
  EXPECT_NE(Between(metainfo, "<description>", "</description>").find("<p>"), std::string::npos);
}

}  // namespace
