// The listing keldorin writes, read back by the catalogue's listing reader:
// the two programs meet only through this text, so it is checked end to end.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue/progress.h"
#include "tape_listing_tool/tests/test_support.h"
#include "testing/process.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace keldorin {
namespace {

using test::DirEntry;
using test::FileEntry;

// Built around the two lines ParseVolume looks for: "Volume #", which starts the header, and
// "Volume title:", which ends it. The label, date and sizes are fixed, so both volumes show the
// same ones in the expected text.
std::string Volume(unsigned n, const std::string& title, std::initializer_list<std::string> entries) {
  std::string text = "Volume #  " + std::to_string(n) +
                     "    Volume label: WEEKLY            Volume size: 1,234,567\r\n"
                     "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
                     "Volume title: " + title + "\r\n";
  for (const std::string& e : entries) text += e + "\r\n";
  // ReadScratchLine skips the blank line, so "Bytes available:" is what ends the entries: it is
  // shorter than 50 characters and so no entry line.
  return text + "\r\nBytes available: 40,000,000\r\nBytes used: 1,234,567\r\n";
}

// Flattens the tape record into text, so that one comparison covers order, nesting, dates and
// sizes.
std::string Describe(const TapeRecord& tape) {
  std::ostringstream out;
  out << "label [" << tape.label << "] free " << ValueOf(tape.bytesFree) << " used "
      << ValueOf(tape.bytesUsed) << "\n";
  const VolumeRecord* volumes = tape.volumes;
  for (int v = 0; v < tape.volumeCount; ++v) {
    const VolumeRecord& volume = volumes[v];
    out << "volume [" << volume.title << "] [" << volume.createdDate << "] size "
        << ValueOf(volume.size) << "\n";
    const DirFileRecord* entries = volume.entries;
    for (int i = 0; i < volume.entryCount; ++i) {
      DirFileFields e{};
      UnpackEntry(entries[i], e);
      char when[32] = "undated";
      // Month 0 stands for a directory without a date, such as WORK below, which is known only
      // from the path of NOTES.TXT.
      if (e.month != 0) {
        std::snprintf(when, sizeof when, "%02d-%02d-%02d %02d:%02d%c", e.month, e.day, e.year % 100,
                      e.hour, e.minute, e.isAm ? 'A' : 'P');
      }
      // Taking exactly 12 characters needs no terminator in the name and keeps its padding
      // visible: DOS comes out with nine blanks.
      out << "  " << int{e.level} << (e.isDir ? " dir  [" : " file [") << std::string(e.name, 12)
          << "] " << when << (e.isDir ? std::string() : std::string(" ").append(std::to_string(ValueOf(e.size)))) << "\n";
    }
  }
  return out.str();
}

TEST(ListingImportTest, TheCatalogueReadsTheTapeKeldorinWrote) {
  const test_support::TempDir folder("keldorin_import_");
  const fs::path dir = folder.path();
  fs::copy_file(SUBSTITUTE_TAPE_PROGRAM, dir / "tape.exe");
  fs::create_directory(dir / "tape");
  // The unnamed stream is destroyed at the end of the statement, so the file is written out before
  // the program runs; binary mode keeps the CR LF ends as built.
  std::ofstream(dir / "tape" / "1.out", std::ios::binary)
      << Volume(1, "Full backup",
                {FileEntry("AUTOEXEC.BAT", "123", "\\", "01-12-1991  11:00 PM "),
                 DirEntry("DOS", "\\"), FileEntry("FORMAT.COM", "12,345,678", "\\DOS\\"),
                 FileEntry("DEEP.TXT", "7", "\\DOS\\A\\B\\C\\D\\E\\F\\")});
  std::ofstream(dir / "tape" / "2.out", std::ios::binary)
      << Volume(2, "Evening run", {FileEntry("NOTES.TXT", "42", "\\WORK\\")});
  // With this PATH, no other tape.exe on the machine can be found through it in place of the copy
  // in the folder.
  const test_support::ProcessResult run = test_support::RunProgram({KELDORIN_PROGRAM}, dir, {{"PATH", "/nonexistent"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& listing = run.out;

  ASSERT_TRUE(IsTapeListing(listing));
  TapeRecord tape{};
  NoProgress progress;
  ListingText text(listing);
  ASSERT_EQ(ReadListing(text, tape, progress).status, ReadStatus::kRead);
  // DEEP.TXT has seven directories in its path, DOS and A to F, so it stands at level 8; A to F
  // have no entry of their own and come undated. EXPECT rather than ASSERT lets the test go on to
  // the release when the texts differ.
  EXPECT_EQ(Describe(tape),
            "label [WEEKLY] free 40000000 used 1234567\n"
            "volume [Full backup] [01-15-91] size 1234567\n"
            "  1 file [AUTOEXEC.BAT] 01-12-91 11:00P 123\n"
            "  1 dir  [DOS         ] 01-10-91 09:15A\n"
            "  2 file [FORMAT.COM  ] 04-09-91 05:00A 12345678\n"
            "  2 dir  [A           ] undated\n"
            "  3 dir  [B           ] undated\n"
            "  4 dir  [C           ] undated\n"
            "  5 dir  [D           ] undated\n"
            "  6 dir  [E           ] undated\n"
            "  7 dir  [F           ] undated\n"
            "  8 file [DEEP.TXT    ] 04-09-91 05:00A 7\n"
            "volume [Evening run] [01-15-91] size 1234567\n"
            "  1 dir  [WORK        ] undated\n"
            "  2 file [NOTES.TXT   ] 04-09-91 05:00A 42\n");
  ReleaseTapeTables(tape);
}

}  // namespace
}  // namespace keldorin
