// The Tape Data File opened where it lies: the same records as the reader
// gives, and the same verdict and message on every kind of damage.
#include "zendril_cli/catalogue_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/little_endian.h"
#include "catalogue_formats/tape_data_file.h"
#include "zendril_cli/tests/test_files.h"

namespace cli_test {
namespace {

// Compares two ways of loading one catalogue: ReadTapeData fills the global tapeTable and
// tapeCount, while CatalogueView opens a file holding the same bytes.
class CatalogueViewTest : public testing::Test {
 protected:
  // A failed ASSERT leaves ExpectAsTheReader before its own DeleteAllTapes, so the global tables
  // are emptied here too.
  void TearDown() override { DeleteAllTapes(); }
  TempDir dir_;

  // The view of `bytes` holds what the reader reads from them, or refuses
  // them with its message.
  void ExpectAsTheReader(const std::string& bytes) {
    const std::string path = dir_ / "C.TP";
    WriteAll(path, bytes);
    std::istringstream in(bytes);
    NoProgress progress;
    const ReadResult read = ReadTapeData(in, progress);
    std::string error;
    const auto view = CatalogueView::Open(path, error);
    if (read.status != ReadStatus::kRead) {
      EXPECT_EQ(view, nullptr);
      EXPECT_EQ(error, OneLine(TapeFileReadMessage(read, path)));
      // A refused read must also leave no tapes behind, which holds only if the tables were empty
      // before the call.
      EXPECT_EQ(tapeCount, 0);
      return;
    }
    ASSERT_NE(view, nullptr) << error;
    ASSERT_EQ(view->tapeCount(), tapeCount);
    for (int t = 0; t < tapeCount; ++t) {
      const TapeRecord& a = view->tape(t);
      const TapeRecord& b = tapeTable[t];
      // Only the first kTapeStoredSize bytes are compared, not the whole struct; the volumes are
      // compared one by one below.
      ASSERT_EQ(std::memcmp(&a, &b, kTapeStoredSize), 0) << "tape " << t;
      for (int v = 0; v < b.volumeCount; ++v) {
        const VolumeRecord& x = a.volumes[v];
        const VolumeRecord& y = b.volumes[v];
        // The comparison starts at the record itself, so the kVolumeStoredOffset bytes ahead of
        // the stored part must match as well.
        ASSERT_EQ(std::memcmp(&x, &y, kVolumeStoredOffset + kVolumeStoredSize), 0) << "volume " << v;
        if (y.entryCount > 0) {
          EXPECT_EQ(std::memcmp(x.entries, y.entries, kDirFileRecordSize * y.entryCount), 0);
        } else {
          // A volume without entries must show a null pointer in the view, so callers have to
          // check entryCount before using entries.
          EXPECT_EQ(x.entries, nullptr);
        }
      }
    }
    DeleteAllTapes();
  }
};

TEST_F(CatalogueViewTest, HoldsWhatTheReaderReads) {
  CatalogueGenerator gen(3);
  gen.AddTapes(4, 6, 100);
  // A label that fills its field, and bytes after a note's terminator.
  std::memset(tapeTable[1].label, 'L', sizeof tapeTable[1].label - 1);
  // The note reads as "NNN", yet the bytes after its terminator are still compared, because the
  // records are checked with memcmp.
  std::memset(tapeTable[2].note, 'N', sizeof tapeTable[2].note);
  tapeTable[2].note[3] = 0;
  const std::string sound = TapeDataBytes();
  // Drops the generated tapes, so that what the tables hold later comes from the read alone.
  DeleteAllTapes();
  {
    SCOPED_TRACE("sound");
    ExpectAsTheReader(sound);
  }
  // A label without its terminator: whatever the reader makes of it.
  std::string unterminated = sound;
  // Offset 2 skips the 16-bit tape count that opens the file; the fill covers the first tape's
  // whole label, including its terminator.
  std::memset(unterminated.data() + 2, 'X', sizeof(TapeRecord::label));
  SCOPED_TRACE("unterminated label");
  ExpectAsTheReader(unterminated);
}

// Zero bytes are accepted as a catalogue with no tapes, whereas a single byte is refused as damage
// in the next test.
TEST_F(CatalogueViewTest, EmptyFileIsAnEmptyCatalogue) {
  WriteAll(dir_ / "E.TP", "");
  std::string error;
  const auto view = CatalogueView::Open(dir_ / "E.TP", error);
  ASSERT_NE(view, nullptr) << error;
  EXPECT_EQ(view->tapeCount(), 0);
}

TEST_F(CatalogueViewTest, RefusesWhatTheReaderRefusesWithItsMessage) {
  testing_catalogue::AddTape("ONE", "", {{"V1", 5, {testing_catalogue::Entry("A", 1, false, 3)}}, {"V2", 0, {}}});
  const std::string sound = TapeDataBytes();
  DeleteAllTapes();
  // Each call patches a fresh copy of the sound bytes, so a case carries one damaged 16-bit field;
  // 0xFFFF in the count at offset 0 stands for -1.
  auto with = [&](std::size_t at, std::uint16_t value) {
    std::string bytes = sound;
    PutU16(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
    return bytes;
  };
  const std::size_t volumeCountAt = kFirstTapeAt + kTapeVolumeCountAt,
                    firstEntryCountAt = kFirstVolumeAt + kVolumeEntryCountAt;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one byte", sound.substr(0, 1)},
      {"inside the tape", sound.substr(0, 60)},
      {"inside a volume", sound.substr(0, kFirstVolumeAt + 40)},
      {"inside the entries", sound.substr(0, sound.size() - 90)},
      {"one byte too many", sound + "x"},
      {"tape count below 0", with(0, 0xFFFF)},
      {"257 tapes", with(0, 257)},
      {"257 volumes", with(volumeCountAt, 257)},
      {"3,851 entries", with(firstEntryCountAt, 3851)},
      {"more entries than the file has", with(firstEntryCountAt, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.bytes);
    NoProgress progress;
    // Makes sure the reader really refuses the case; otherwise ExpectAsTheReader would compare it
    // as a sound file and could pass without testing a refusal.
    ASSERT_NE(ReadTapeData(in, progress).status, ReadStatus::kRead);
    ExpectAsTheReader(c.bytes);
  }
}

// Both calls share one error string, so the second check also shows that Open replaces an earlier
// message instead of adding to it.
TEST_F(CatalogueViewTest, MissingFileOrDirectoryNamesTheReason) {
  std::string error;
  EXPECT_EQ(CatalogueView::Open(dir_ / "NONE.TP", error), nullptr);
  EXPECT_EQ(error, (dir_ / "NONE.TP") + ": cannot read the Tape Data File: No such file or directory");
  EXPECT_EQ(CatalogueView::Open(dir_.path().string(), error), nullptr);
  EXPECT_EQ(error, dir_.path().string() + ": cannot read the Tape Data File: Is a directory");
}

}  // namespace
}  // namespace cli_test
