// The sample tape carried all the way: keldorin lists it through tape.exe,
// and the catalogue's listing reader takes the listing in with the names,
// dates and sizes of the archive members.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue/progress.h"
#include "tape_program/tests/test_support.h"

namespace {

// Shows each volume's number and version but not the tape's used bytes, which the test compares
// separately with the files on disk.
std::string Describe(const TapeRecord& tape) {
  std::ostringstream out;
  out << "label [" << tape.label << "]\n";
  const VolumeRecord* volumes = tape.volumes;
  for (int v = 0; v < tape.volumeCount; ++v) {
    const VolumeRecord& volume = volumes[v];
    out << "volume " << int{ValueOf(volume.number)} << " [" << volume.title << "] [" << volume.version << "]\n";
    const DirFileRecord* entries = volume.entries;
    for (int i = 0; i < volume.entryCount; ++i) {
      DirFileFields e{};
      UnpackEntry(entries[i], e);
      char line[96];
      // The precision in %.12s stops at the name's width, so the name needs no terminator. A line
      // with a one-digit level takes 39 characters, well within the buffer, and snprintf would cut
      // a longer one rather than overrun it.
      std::snprintf(line, sizeof line, "  %d %s [%.12s] %02d-%02d-%02d %02d:%02d%c", e.level, e.isDir ? "dir " : "file",
                    e.name, e.month, e.day, e.year % 100, e.hour, e.minute, e.isAm ? 'A' : 'P');
      out << line << (e.isDir ? std::string() : std::string(" ").append(std::to_string(ValueOf(e.size)))) << "\n";
    }
  }
  return out.str();
}

TEST(SampleTapeImportTest, TheCatalogueReadsTheSampleTapeAsKeldorinListsIt) {
  TempDir dir;
  std::string bin = std::filesystem::path(TapeExePath()).parent_path().string();
  // The folder of tape.exe comes first in PATH, so that it is found there before another program
  // of the same name. TZ is fixed so that the expected times don't depend on the machine's zone,
  // and /L= gives the password in advance instead of at a prompt.
  ProcessResult result = RunProgram({KeldorinPath(), "/L=sesame"}, dir.path(),
                                    {{"TAPE", ""}, {"TZ", "UTC"}, {"PATH", bin + ":/usr/bin:/bin"}});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_TRUE(IsTapeListing(result.out));
  TapeRecord tape{};
  NoProgress progress;
  ListingText text(result.out);
  // Asked again on the reader's own text, which ReadListing takes in next: volume 1 must still
  // come out whole, so the check may not use up the lines it looks at.
  ASSERT_TRUE(IsTapeListing(text));
  ASSERT_EQ(ReadListing(text, tape, progress).status, ReadStatus::kRead);
  // Files come before subdirectories, as WIN.INI before SYSTEM. The times 12:00P and 12:30A cover
  // noon and the hour after midnight on the 12-hour clock, and QUARTE~1 and QUARTE~2 are two names
  // alike in their first six letters.
  EXPECT_EQ(Describe(tape),
            "label [OFFICE PC WEEKLY]\n"
            "volume 1 [1-system.tar.gz] [TAR.GZ]\n"
            "  1 file [AUTOEXEC.BAT] 02-11-94 04:25P 74\n"
            "  1 file [CONFIG.SYS  ] 02-11-94 04:25P 47\n"
            "  1 dir  [DOS         ] 04-06-93 06:00A\n"
            "  2 file [FORMAT.COM  ] 04-06-93 06:00A 58\n"
            "  2 file [HIMEM.SYS   ] 04-06-93 06:00A 49\n"
            "  2 file [INSTAL~1.TXT] 02-11-94 04:20P 91\n"
            "  2 file [MODE.COM    ] 04-06-93 06:00A 55\n"
            "  1 dir  [UTIL        ] 09-30-92 11:00A\n"
            "  2 file [DISKCHK.EXE ] 10-01-93 08:45A 45\n"
            "  2 file [LIST.COM    ] 09-30-92 11:00A 44\n"
            "  1 dir  [WINDOWS     ] 04-06-92 03:10A\n"
            "  2 file [SYSTEM.INI  ] 06-18-95 09:03P 27\n"
            "  2 file [WIN.INI     ] 06-18-95 09:03P 55\n"
            "  2 dir  [SYSTEM      ] 04-06-92 03:10A\n"
            "  3 file [VGA.DRV     ] 04-06-92 03:10A 47\n"
            "volume 2 [2-projects.zip] [ZIP]\n"
            "  1 dir  [GAMES       ] 12-24-94 07:00P\n"
            "  2 file [CHESS.EXE   ] 12-24-94 07:00P 43\n"
            "  2 file [SCORES.DAT  ] 08-01-95 10:10P 40\n"
            "  1 dir  [WORK        ] 01-09-95 09:00A\n"
            "  2 file [BUDGET94.WK1] 01-09-95 09:14A 73\n"
            "  2 file [QUARTE~1.DOC] 04-03-95 12:00P 64\n"
            "  2 file [QUARTE~2.DOC] 07-05-95 12:30A 65\n"
            "  2 dir  [LETTERS     ] 02-20-95 10:00A\n"
            "  3 file [LETTER01.TXT] 02-20-95 10:05A 46\n"
            "  3 file [LETTER~1.TXT] 03-14-95 03:40P 48\n"
            "volume 3 [3-private.zip] [ZIP]\n"
            "  1 dir  [PRIVATE     ] 09-01-95 07:00A\n"
            "  2 file [ADDRESS.CSV ] 09-02-95 01:30P 48\n"
            "  2 file [DIARY.TXT   ] 09-01-95 07:15A 66\n"
            "  2 file [TAXRET~1.TXT] 03-31-96 11:59P 28\n");
  // The tape's bytes used are the sizes of its archives.
  uint64_t used = 0;
  // Summing the sizes on disk spares the test a fixed total that would have to follow every change
  // to the sample archives.
  for (const char* name : {"1-system.tar.gz", "2-projects.zip", "3-private.zip"}) {
    struct stat st;
    // A failed stat leaves st unset, so the test has to stop before the size is added.
    ASSERT_EQ(stat((std::string(TAPE_SAMPLE_DIR) + "/" + name).c_str(), &st), 0) << name;
    used += static_cast<uint64_t>(st.st_size);
  }
  EXPECT_EQ(ValueOf(tape.bytesUsed), used);
  ReleaseTapeTables(tape);
}

}  // namespace
