// The Tape Data File reader and writer: round trips, merging, the byte
// layout against a fixture, and damaged files that leave the catalogue as
// it was.
#include "catalogue_files/tape_data_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "catalogue/little_endian.h"
#include "catalogue/tests/catalogue_builder.h"

namespace {

using namespace testing_catalogue;

// Keeps, for each line id, the last text and how often it was set, so a test can check both the
// final display and the number of updates.
class RecordingProgress : public Progress {
 public:
  void Line(int id, std::string_view text) override {
    last[id] = std::string(text);
    ++count[id];
  }
  std::map<int, std::string> last;
  std::map<int, int> count;
};

// The catalogue lives in global tables, so each test has to leave them empty for the next. Save
// and Read work on strings in memory, which lets a test cut or change the bytes between the two.
class TapeDataFile : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }

  static std::string Save() {
    std::ostringstream out;
    NoProgress progress;
    EXPECT_TRUE(WriteTapeData(out, progress));
    return out.str();
  }
  static TapeFileReadResult Read(const std::string& bytes) {
    std::istringstream in(bytes);
    NoProgress progress;
    return ReadTapeData(in, progress);
  }

  // Three tapes: one with a volume of no entries, one without volumes.
  static void AddThreeTapes() {
    // In all 3 tapes, 3 volumes and 3 + 0 + 1 = 4 entries. The volume numbers 7, 9 and 3 differ
    // from the volumes' indexes, so a test can see which of the two comes back from a file.
    AddTape("TAPE ONE", "the note", {{"C DRIVE", 70000, {Entry("DOS", 1, true),
                                                        Entry("COMMAND.COM", 2, false, 54619, 9, 30, 93, 6, 20, true),
                                                        Entry("TEMP~1.{A}", 2, false, 12, 12, 31, 99, 11, 59)},
                                      7},
                                     {"EMPTY", 0, {}, 9}},
            1000, 2000);
    AddTape("TAPE TWO", "", {});
    AddTape("TAPE THREE", "", {{"D DRIVE", 5, {Entry("GAMES", 1, true, 0, 1, 2, 95, 3, 4)}, 3}});
  }
};

TEST_F(TapeDataFile, RoundTripNumbersVolumesByIndex) {
  AddThreeTapes();
  RecordingProgress progress;
  std::ostringstream out;
  ASSERT_TRUE(WriteTapeData(out, progress));
  const std::string bytes = out.str();
  // With the sizes used in the damaged-file test this is 2 for the tape count, 3 x 114 for tapes,
  // 3 x 87 for volumes and 4 x 17 for entries: 673 bytes.
  EXPECT_EQ(bytes.size(), TapeDataFileSize(3, 3, 4));
  EXPECT_EQ(progress.count[201], 3);
  EXPECT_EQ(progress.count[202], 3);
  EXPECT_EQ(progress.last[201], "Tape Label : TAPE THREE");
  EXPECT_EQ(progress.last[202], "Volume : D DRIVE");
  EXPECT_EQ(progress.last[203], "1 file and directories in volume");

  // Reading numbers the volumes 0, 1 and so on within their tape. The numbers 7, 9 and 3 are
  // changed to match before the digest is taken, or the comparison would fail.
  tapeTable[0].volumes[0].number = 0;
  tapeTable[0].volumes[1].number = 1;
  tapeTable[2].volumes[0].number = 0;
  const std::string want = CatalogueDigest();
  DeleteAllTapes();

  RecordingProgress readProgress;
  std::istringstream in(bytes);
  const TapeFileReadResult result = ReadTapeData(in, readProgress);
  EXPECT_EQ(result.status, TapeFileStatus::kRead);
  EXPECT_EQ(result.tapesAdded, 3);
  EXPECT_EQ(CatalogueDigest(), want);
  // A tape without volumes and a volume without entries come back with a null pointer, not with an
  // empty block.
  EXPECT_EQ(ValueOf(tapeTable[1].volumes), nullptr);
  EXPECT_EQ(ValueOf(tapeTable[0].volumes[1].entries), nullptr);
  EXPECT_EQ(readProgress.last[201], "Tape Label : TAPE THREE");
  EXPECT_EQ(readProgress.count[203], 2);  // only volumes with entries
}

TEST_F(TapeDataFile, EmptyCatalogueIsTwoBytes) {
  const std::string empty = Save();
  // The two bytes are the tape count, here zero, with nothing after it.
  EXPECT_EQ(empty, std::string(2, '\0'));
  EXPECT_EQ(Read(empty).status, TapeFileStatus::kRead);
  EXPECT_EQ(tapeTable, nullptr);

  AddThreeTapes();
  const std::string before = CatalogueDigest();
  // A file of no bytes has to count as an empty catalogue and not as damaged, because choosing a
  // new name for reading leaves exactly such a file.
  for (const std::string& bytes : {empty, std::string()}) {  // a new file has no bytes at all
    const TapeFileReadResult result = Read(bytes);
    EXPECT_EQ(result.status, TapeFileStatus::kRead);
    EXPECT_EQ(result.tapesAdded, 0);
    EXPECT_EQ(CatalogueDigest(), before);
  }
}

TEST_F(TapeDataFile, MergeAppendsInFileOrder) {
  AddThreeTapes();
  const std::string three = Save();
  DeleteAllTapes();
  AddTape("OLD A", "", {});
  AddTape("OLD B", "", {{"V", 1, {Entry("X", 1, false, 1)}}});
  ASSERT_EQ(Read(three).tapesAdded, 3);
  ASSERT_EQ(tapeCount, 5);
  // The table grows to exactly the number needed, 2 + 3.
  EXPECT_EQ(tapeCapacity, 5);
  const char* want[] = {"OLD A", "OLD B", "TAPE ONE", "TAPE TWO", "TAPE THREE"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(tapeTable[i].label, want[i]);
}

// The fixture was made by hand from the layout, not by this writer.
TEST_F(TapeDataFile, ReadsTheLayoutOfAFixture) {
  std::ifstream in(TESTDATA_DIR "/tdf_small.tp", std::ios::binary);
  ASSERT_TRUE(in);
  // The extra parentheses keep this from being parsed as a function declaration; the braces make
  // the end iterator.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(Read(bytes).status, TapeFileStatus::kRead);
  ASSERT_EQ(tapeCount, 2);
  const TapeRecord& tape = tapeTable[0];
  EXPECT_STREQ(tape.label, "BACKUP 01");
  EXPECT_STREQ(tape.note, "Monthly");
  EXPECT_EQ(ValueOf(tape.bytesTotal), 123456u);
  EXPECT_EQ(ValueOf(tape.bytesFree), 2000u);
  EXPECT_EQ(ValueOf(tape.bytesUsed), 3000u);
  ASSERT_EQ(ValueOf(tape.volumeCount), 2);
  const VolumeRecord& volume = tape.volumes[0];
  EXPECT_EQ(ValueOf(volume.number), 0);
  EXPECT_STREQ(volume.title, "C DRIVE");
  EXPECT_STREQ(volume.createdDate, "03-14-94");
  EXPECT_STREQ(volume.createdTime, "09:15:00");
  EXPECT_STREQ(volume.version, "3.10");
  EXPECT_EQ(ValueOf(volume.size), 123456u);
  ASSERT_EQ(ValueOf(volume.entryCount), 2);
  DirFileFields f;
  UnpackEntry(volume.entries[1], f);
  // The name is a field of 12 characters padded with blanks, so its length is given and no
  // terminating NUL is relied on.
  EXPECT_EQ(std::string(f.name, 12), "COMMAND.COM ");
  EXPECT_EQ(f.size, 54619u);
  EXPECT_EQ(f.year, 93);
  EXPECT_EQ(f.level, 2);
  EXPECT_EQ(f.isAm, 1);
  EXPECT_EQ(ValueOf(tape.volumes[1].number), 1);
  EXPECT_STREQ(tapeTable[1].label, "SPARE");
  EXPECT_EQ(Save(), bytes);  // and writes it back byte for byte
}

// Damaged files: cut short anywhere, counts past the limits, bytes left
// over. Each leaves the catalogue exactly as it was.
TEST_F(TapeDataFile, DamagedFilesChangeNothing) {
  AddThreeTapes();
  const std::string good = Save();
  // Offsets in `good`: tape 1 at 2 (volumeCount at +112), its first volume at
  // 116 (entryCount at +85), that volume's entries at 203.
  const std::size_t entriesStart = 2 + 114 + 87;
  // Changes one count in a copy of the good file and leaves the rest as it is. The count is stored
  // low byte first, so 3851 (0x0F0B) becomes 0B 0F.
  auto withCount = [&](std::size_t at, std::uint16_t value) {
    std::string s = good;
    PutU16(reinterpret_cast<unsigned char*>(s.data() + at), value);
    return s;
  };
  // Each cut falls in a different part: one byte is half the tape count, 2 + 114 ends where the
  // first of two promised volumes should start, and 17 + 5 past the start of the entries stops
  // inside the second entry. 0xFFFF is -1 as a signed 16-bit count.
  const struct {
    const char* what;
    std::string bytes;
    TapeFileStatus status;
  } cases[] = {
      {"one byte", good.substr(0, 1), TapeFileStatus::kDamaged},
      {"inside a tape", good.substr(0, 2 + 60), TapeFileStatus::kDamaged},
      {"after a tape", good.substr(0, 2 + 114), TapeFileStatus::kDamaged},
      {"inside a volume", good.substr(0, 2 + 114 + 40), TapeFileStatus::kDamaged},
      {"inside the entries", good.substr(0, entriesStart + 17 + 5), TapeFileStatus::kDamaged},
      {"inside the last tape", good.substr(0, good.size() - 1), TapeFileStatus::kDamaged},
      {"bytes left over", good + std::string(1, '\0'), TapeFileStatus::kDamaged},
      {"257 tapes", withCount(0, 257), TapeFileStatus::kDamaged},
      {"negative count", withCount(0, 0xFFFF), TapeFileStatus::kDamaged},
      {"257 volumes", withCount(2 + 112, 257), TapeFileStatus::kDamaged},
      {"3851 entries", withCount(2 + 114 + 85, 3851), TapeFileStatus::kDamaged},
  };
  // Two tapes already loaded, as for a Merge.
  DeleteAllTapes();
  AddTape("KEEP A", "", {{"V", 9, {Entry("F", 1, false, 9)}}});
  AddTape("KEEP B", "", {});
  // Taken once for all the cases: as no case may change the catalogue, the same digest holds
  // throughout.
  const std::string before = CatalogueDigest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TapeFileReadResult result = Read(c.bytes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.tapesAdded, 0);
    // A refusal has to say what was wrong, not just give the status.
    EXPECT_FALSE(result.detail.empty());
    EXPECT_EQ(CatalogueDigest(), before);
  }
}

TEST_F(TapeDataFile, TapesPastTheLimitInAllChangeNothing) {
  AddThreeTapes();
  const std::string three = Save();
  DeleteAllTapes();
  // 254 + 3 is one tape too many. The file itself is good, so the limit has to be checked on the
  // sum and not only on the file's own count.
  for (int i = 0; i < 254; ++i) AddTape("T" + std::to_string(i), "", {});
  const std::string before = CatalogueDigest();
  EXPECT_EQ(Read(three).status, TapeFileStatus::kTooManyTapes);  // 257
  EXPECT_EQ(CatalogueDigest(), before);
  // With 253 tapes left, the same file fills the table exactly.
  DeleteTape(0);
  EXPECT_EQ(Read(three).tapesAdded, 3);  // 256
  EXPECT_EQ(tapeCount, 256);
}

// A file with unterminated text fields reads back terminated.
TEST_F(TapeDataFile, TextFieldsStayTerminated) {
  AddTape("L", "N", {{"T", 0, {}}});
  std::string bytes = Save();
  DeleteAllTapes();
  // Starts at 2 to keep the tape count. Everything after it becomes 'X', the terminating NULs
  // included.
  for (std::size_t i = 2; i < bytes.size(); ++i) bytes[i] = 'X';
  // Two 'X' bytes would read as 0x5858, or 22616, far past the limits, so the counts are set
  // again; otherwise the file would be refused before its texts mattered.
  PutU16(reinterpret_cast<unsigned char*>(bytes.data() + 2 + 112), 1);        // volumeCount
  PutU16(reinterpret_cast<unsigned char*>(bytes.data() + 2 + 114 + 85), 0);   // entryCount
  ASSERT_EQ(Read(bytes).status, TapeFileStatus::kRead);
  // The last byte of each field gives way to a NUL. Fields of 19 and 81 bytes leave 12 of the 112
  // before the volume count for the three sizes.
  EXPECT_EQ(std::strlen(tapeTable[0].label), 18u);
  EXPECT_EQ(std::strlen(tapeTable[0].note), 80u);
  const VolumeRecord& volume = tapeTable[0].volumes[0];
  EXPECT_EQ(std::strlen(volume.title), 47u);
  EXPECT_EQ(std::strlen(volume.createdDate), 10u);
  EXPECT_EQ(std::strlen(volume.createdTime), 8u);
  EXPECT_EQ(std::strlen(volume.version), 12u);
}

TEST_F(TapeDataFile, MessagesNameTheFile) {
  // Three zero bytes are a tape count of 0 with one byte left over, which makes the file damaged.
  const std::string damaged = TapeFileReadMessage(Read(std::string(3, '\0')), "/tapes/OLD.TP");
  EXPECT_NE(damaged.find("/tapes/OLD.TP"), std::string::npos);
  EXPECT_NE(damaged.find("is damaged or is no Tape Data File"), std::string::npos);
  // The result is put together by hand, so the message can be checked without a catalogue near its
  // limit.
  const std::string tooMany =
      TapeFileReadMessage({TapeFileStatus::kTooManyTapes, 0, {}}, "/tapes/BIG.TP");
  EXPECT_EQ(tooMany.rfind("Tapes in Data file have exceeded 256\nThe Array is limited to 256\n", 0), 0u);
  EXPECT_NE(tooMany.find("/tapes/BIG.TP"), std::string::npos);
  // A result with its default values has nothing to report, so a caller can take an empty text to
  // mean that no message is due.
  EXPECT_EQ(TapeFileReadMessage({}, "x"), "");
}

// A real device that is always full.
TEST_F(TapeDataFile, WriteErrorsAreReported) {
  AddThreeTapes();
  // The device opens without trouble and refuses the bytes only when they are written. They may
  // wait in the stream's buffer first, so the writer can report the failure only if it has pushed
  // them out before it returns.
  std::ofstream full("/dev/full", std::ios::binary);
  if (!full) GTEST_SKIP() << "no /dev/full";
  NoProgress progress;
  EXPECT_FALSE(WriteTapeData(full, progress));
}

}  // namespace
