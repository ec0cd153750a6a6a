// The Tape Data File reader and writer: round trips, merging, the byte
// layout against a fixture, and damaged files that leave the catalogue as
// it was.
#include "catalogue_formats/tape_data_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "catalogue/little_endian.h"
#include "catalogue/tests/catalogue_builder.h"

namespace {

using namespace testing_catalogue;

// Keeps, for each progress id, the latest text and the number of calls. An id that was never
// reported reads as an empty text and a count of 0, since operator[] adds missing keys.
class RecordingProgress : public Progress {
 public:
  // Makes its own string of the text, as a string_view may point to a buffer that the caller fills
  // again for the next line.
  void Line(int id, std::string_view text) override {
    last[id] = std::string(text);
    ++count[id];
  }
  std::map<int, std::string> last;
  std::map<int, int> count;
};

// Reader and writer both work on the global catalogue, so a test saves what is loaded, clears it
// and reads the bytes back. TearDown empties it again, which the checks for exact tape counts rely
// on.
class TapeDataFile : public testing::Test {
 protected:
  void TearDown() override { DeleteAllTapes(); }

  static std::string Save() {
    std::ostringstream out;
    NoProgress progress;
    EXPECT_TRUE(WriteTapeData(out, progress));
    return out.str();
  }
  // Adds the tapes in the bytes to those already loaded. A test that wants only the file's tapes
  // must call DeleteAllTapes first.
  static ReadResult Read(const std::string& bytes) {
    std::istringstream in(bytes);
    NoProgress progress;
    return ReadTapeData(in, progress);
  }

  // Three tapes: one with a volume of no entries, one without volumes.
  static void AddThreeTapes() {
    // The volume numbers 7, 9 and 3 differ on purpose from the positions 0, 1 and 0, so that a
    // round trip shows which of the two comes back. In all there are 3 tapes, 3 volumes and 4
    // entries.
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
  // The counts are tapes, volumes and entries over the whole catalogue: 2 + 0 + 1 volumes and 3 +
  // 0 + 1 entries.
  EXPECT_EQ(bytes.size(), TapeDataFileSize(3, 3, 4));
  EXPECT_EQ(progress.count[kProgressTape], 3);
  // The writer reports a volume without entries too, so the count is 3 here, while the reader's
  // count lines below come to 2.
  EXPECT_EQ(progress.count[kProgressVolume], 3);
  EXPECT_EQ(progress.last[kProgressTape], "Tape Label : TAPE THREE");
  EXPECT_EQ(progress.last[kProgressVolume], "Volume : D DRIVE");
  EXPECT_EQ(progress.last[kProgressCount], "1 file and directories in volume");

  // Reading numbers the volumes by their position in the tape. The loaded catalogue is changed to
  // match before its digest is taken, or 7, 9 and 3 would make the digests differ.
  tapeTable[0].volumes[0].number = 0;
  tapeTable[0].volumes[1].number = 1;
  tapeTable[2].volumes[0].number = 0;
  const std::string want = CatalogueDigest();
  DeleteAllTapes();

  RecordingProgress readProgress;
  std::istringstream in(bytes);
  const ReadResult result = ReadTapeData(in, readProgress);
  EXPECT_EQ(result.status, ReadStatus::kRead);
  EXPECT_EQ(result.tapesAdded, 3);
  EXPECT_EQ(CatalogueDigest(), want);
  // A tape without volumes and a volume without entries come back with null tables, so code that
  // walks them has to go by the counts.
  EXPECT_EQ(ValueOf(tapeTable[1].volumes), nullptr);
  EXPECT_EQ(ValueOf(tapeTable[0].volumes[1].entries), nullptr);
  EXPECT_EQ(readProgress.last[kProgressTape], "Tape Label : TAPE THREE");
  EXPECT_EQ(readProgress.count[kProgressCount], 2);  // only volumes with entries
}

TEST_F(TapeDataFile, EmptyCatalogueIsTwoBytes) {
  const std::string empty = Save();
  // The two bytes are the tape count, 0. Nothing follows it.
  EXPECT_EQ(empty, std::string(2, '\0'));
  EXPECT_EQ(Read(empty).status, ReadStatus::kRead);
  // With no tapes loaded there is no table at all, and reading an empty file does not make one.
  EXPECT_EQ(tapeTable, nullptr);

  AddThreeTapes();
  const std::string before = CatalogueDigest();
  // Both forms count as a catalogue of no tapes and are read without an error, even with tapes
  // loaded. A file of one byte is different: it is damaged, as its tape count is cut in half.
  for (const std::string& bytes : {empty, std::string()}) {  // a new file has no bytes at all
    const ReadResult result = Read(bytes);
    EXPECT_EQ(result.status, ReadStatus::kRead);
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
  // The table grows to exactly the tapes it holds, 2 + 3 = 5, with no spare places.
  EXPECT_EQ(tapeCapacity, 5);
  const char* want[] = {"OLD A", "OLD B", "TAPE ONE", "TAPE TWO", "TAPE THREE"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(tapeTable[i].label, want[i]);
}

// The fixture was made by hand from the layout, not by this writer.
TEST_F(TapeDataFile, ReadsTheLayoutOfAFixture) {
  std::ifstream in(TESTDATA_DIR "/tdf_small.tp", std::ios::binary);
  ASSERT_TRUE(in);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(Read(bytes).status, ReadStatus::kRead);
  ASSERT_EQ(tapeCount, 2);
  const TapeRecord& tape = tapeTable[0];
  EXPECT_STREQ(tape.label, "BACKUP 01");
  EXPECT_STREQ(tape.note, "Monthly");
  EXPECT_EQ(ValueOf(tape.bytesTotal), 123456u);
  EXPECT_EQ(ValueOf(tape.bytesFree), 2000u);
  EXPECT_EQ(ValueOf(tape.bytesUsed), 3000u);
  // An ASSERT, because the checks that follow index volumes 0 and 1.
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
  // The name is a field of 12 characters filled up with blanks, so it is read by length and not up
  // to a terminator.
  EXPECT_EQ(std::string(f.name, 12), "COMMAND.COM ");
  EXPECT_EQ(f.size, 54619u);
  // Years count from 1900, so this entry is of 1993.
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
  // Saved from the three tapes and used as the base for every damaged file, so that each case
  // differs from a readable file in one place only.
  const std::string good = Save();
  const std::size_t entriesStart = kFirstEntriesAt;
  // Works on a copy of the good bytes and overwrites one 16-bit count in it, leaving its length as
  // it was. PutU16 stores the value in the file's byte order on any machine.
  auto withCount = [&](std::size_t at, std::uint16_t value) {
    std::string s = good;
    PutU16(reinterpret_cast<unsigned char*>(s.data() + at), value);
    return s;
  };
  // The cuts fall inside each kind of record and also exactly between two: "after a tape" ends
  // where the first tape's two volumes should begin. The counts lie one past their limits, 257
  // against 256 and 3851 against 3850, and 0xFFFF reads as -1.
  const struct {
    const char* what;
    std::string bytes;
    ReadStatus status;
  } cases[] = {
      {"one byte", good.substr(0, 1), ReadStatus::kDamaged},
      {"inside a tape", good.substr(0, kFirstTapeAt + 60), ReadStatus::kDamaged},
      {"after a tape", good.substr(0, kFirstVolumeAt), ReadStatus::kDamaged},
      {"inside a volume", good.substr(0, kFirstVolumeAt + 40), ReadStatus::kDamaged},
      {"inside the entries", good.substr(0, entriesStart + kEntryBytes + 5), ReadStatus::kDamaged},
      {"inside the last tape", good.substr(0, good.size() - 1), ReadStatus::kDamaged},
      {"bytes left over", good + std::string(1, '\0'), ReadStatus::kDamaged},
      {"257 tapes", withCount(0, 257), ReadStatus::kDamaged},
      {"negative count", withCount(0, 0xFFFF), ReadStatus::kDamaged},
      {"257 volumes", withCount(kFirstTapeAt + kTapeVolumeCountAt, 257), ReadStatus::kDamaged},
      {"3851 entries", withCount(kFirstVolumeAt + kVolumeEntryCountAt, 3851), ReadStatus::kDamaged},
  };
  // Two tapes already loaded, as for a Merge.
  DeleteAllTapes();
  // The tapes that must survive differ from those in the file, so even one tape added by a failed
  // read changes the digest.
  AddTape("KEEP A", "", {{"V", 9, {Entry("F", 1, false, 9)}}});
  AddTape("KEEP B", "", {});
  const std::string before = CatalogueDigest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult result = Read(c.bytes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.tapesAdded, 0);
    EXPECT_FALSE(result.detail.empty());
    // Checked after each case and not once at the end, so a read that leaves something behind is
    // reported under its own name.
    EXPECT_EQ(CatalogueDigest(), before);
  }
}

TEST_F(TapeDataFile, TapesPastTheLimitInAllChangeNothing) {
  AddThreeTapes();
  const std::string three = Save();
  DeleteAllTapes();
  // 254 loaded tapes and 3 from the file make 257, one too many. The file itself is sound, so the
  // status is kTooManyTapes and not kDamaged, which is what a file claiming 257 tapes gets.
  for (int i = 0; i < 254; ++i) AddTape(std::string("T").append(std::to_string(i)), "", {});
  const std::string before = CatalogueDigest();
  EXPECT_EQ(Read(three).status, ReadStatus::kTooManyTapes);  // 257
  EXPECT_EQ(CatalogueDigest(), before);
  // One tape less makes 253 + 3 = 256, and the same bytes are now read: the limit itself is
  // allowed.
  DeleteTape(0);
  EXPECT_EQ(Read(three).tapesAdded, 3);  // 256
  EXPECT_EQ(tapeCount, 256);
}

// A text field must end within its width; what follows its terminator is
// kept, so that the file saves as the bytes it was read from.
TEST_F(TapeDataFile, TextFieldsEndWithinTheirWidth) {
  AddTape("L", "N", {{"T", 0, {}}});
  const std::string saved = Save();
  DeleteAllTapes();
  // Offsets are positions in the saved file. Tape fields sit at their offsets in the struct, while
  // volume fields go through StoredVolumeOffset, since a stored volume is not laid out like the
  // one in memory.
  struct Field {
    const char* name;
    std::size_t offset, width;
  } fields[] = {
      {"label", kFirstTapeAt + offsetof(TapeRecord, label), sizeof(TapeRecord::label)},
      {"note", kFirstTapeAt + offsetof(TapeRecord, note), sizeof(TapeRecord::note)},
      {"title", kFirstVolumeAt + StoredVolumeOffset(offsetof(VolumeRecord, title)), sizeof(VolumeRecord::title)},
      {"created date", kFirstVolumeAt + StoredVolumeOffset(offsetof(VolumeRecord, createdDate)),
       sizeof(VolumeRecord::createdDate)},
      {"created time", kFirstVolumeAt + StoredVolumeOffset(offsetof(VolumeRecord, createdTime)),
       sizeof(VolumeRecord::createdTime)},
      {"version", kFirstVolumeAt + StoredVolumeOffset(offsetof(VolumeRecord, version)), sizeof(VolumeRecord::version)},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    std::string bytes = saved;
    // Fills the whole width, last byte included, so no terminator is left in the field.
    bytes.replace(f.offset, f.width, f.width, 'X');
    const ReadResult result = Read(bytes);
    EXPECT_EQ(result.status, ReadStatus::kDamaged);
    EXPECT_NE(result.detail.find("runs past its field"), std::string::npos) << result.detail;
    EXPECT_EQ(tapeCount, 0);

    bytes = saved;
    // Overwrites the two bytes before the last one and leaves the last as saved, so the field
    // still ends within its width. For a short text such as "L" they lie behind its terminator,
    // where only saving again can show that they were kept.
    bytes.replace(f.offset + f.width - 3, 2, "XY");
    ASSERT_EQ(Read(bytes).status, ReadStatus::kRead);
    EXPECT_EQ(Save(), bytes);
    // The next field's damaged file is expected to leave tapeCount at 0, so the tape just read has
    // to go.
    DeleteAllTapes();
  }
}

TEST_F(TapeDataFile, MessagesNameTheFile) {
  // Three zero bytes are a tape count of 0 with one byte left over, the shortest way to a damaged
  // file.
  const std::string damaged = TapeFileReadMessage(Read(std::string(3, '\0')), "/tapes/OLD.TP");
  EXPECT_NE(damaged.find("/tapes/OLD.TP"), std::string::npos);
  EXPECT_NE(damaged.find("is damaged or is no Tape Data File"), std::string::npos);
  const std::string tooMany =
      TapeFileReadMessage(ReadResultOf(ReadStatus::kTooManyTapes), "/tapes/BIG.TP");
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // these two lines.
  EXPECT_EQ(tooMany.rfind("Tapes in Data file have exceeded 256\nThe Array is limited to 256\n", 0), 0u);
  EXPECT_NE(tooMany.find("/tapes/BIG.TP"), std::string::npos);
  // A default result stands for a read without trouble and gives no message, so a caller can test
  // for an empty string.
  EXPECT_EQ(TapeFileReadMessage({}, "x"), "");
}

// A count below 0 is damage, not a file of too many tapes.
TEST_F(TapeDataFile, ANegativeTapeCountIsReportedAsDamage) {
  // As signed 16-bit numbers these are -1 and -32768, the two ends of the negative range. Taken as
  // unsigned they would be 65535 and 32768 and look like too many tapes.
  for (std::uint16_t count : {0xFFFFu, 0x8000u}) {
    SCOPED_TRACE(count);
    std::string bytes(2, '\0');
    PutU16(reinterpret_cast<unsigned char*>(bytes.data()), count);
    const ReadResult result = Read(bytes);
    ASSERT_EQ(result.status, ReadStatus::kDamaged);
    const std::string message = TapeFileReadMessage(result, "/tapes/BAD.TP");
    EXPECT_NE(message.find("is damaged or is no Tape Data File (its tape count is below 0)"),
              std::string::npos) << message;
    EXPECT_EQ(message.find("exceeded"), std::string::npos) << message;
  }
}

// A real device that is always full.
TEST_F(TapeDataFile, WriteErrorsAreReported) {
  AddThreeTapes();
  std::ofstream full("/dev/full", std::ios::binary);
  // Skips where the system has no such device, as the failure cannot be produced there. Where it
  // exists, opening works and the error comes from the writes.
  if (!full) GTEST_SKIP() << "no /dev/full";
  NoProgress progress;
  EXPECT_FALSE(WriteTapeData(full, progress));
}

// samples/SAMPLE.TP, a small believable catalogue, comes from here: run
// with ZENDRIL_WRITE_SAMPLE=1 to write it again; otherwise the committed file
// must be exactly what this builds, and it must read back.
void AddSampleVolume(const std::string& title, int number, const std::string& date,
                     const std::string& time, std::vector<DirFileFields> entries,
                     std::vector<VolumeShape>& volumes) {
  // The volume's size is the sum of its entries' sizes, so it follows when an entry is changed.
  // Directories count 0: "Quick backup" gets 43008 from its one file. The sum has to be taken
  // before the entries are moved into the volume.
  std::uint32_t size = 0;
  for (const DirFileFields& e : entries) size += e.size;
  volumes.push_back({title, size, std::move(entries), number, date, time, "2.1"});
}

// Any change to a text, date, size or the order here changes the bytes, and the sample test then
// fails until the committed file is written again.
void BuildSampleCatalogue() {
  std::vector<VolumeShape> office;
  AddSampleVolume("Full backup of drive C:", 1, "06-17-94", "17:45:10",
                  {Entry("AUTOEXEC.BAT", 1, false, 412, 6, 2, 94, 9, 14, true),
                   Entry("CONFIG.SYS", 1, false, 318, 6, 2, 94, 9, 12, true),
                   Entry("COMMAND.COM", 1, false, 54645, 5, 31, 94, 6, 22, true),
                   Entry("DOS", 1, true, 0, 3, 10, 93, 10, 2, true),
                   Entry("EDIT.COM", 2, false, 413, 5, 31, 94, 6, 22, true),
                   Entry("FORMAT.COM", 2, false, 22974, 5, 31, 94, 6, 22, true),
                   Entry("MEM.EXE", 2, false, 32502, 5, 31, 94, 6, 22, true),
                   Entry("QBASIC.EXE", 2, false, 194309, 5, 31, 94, 6, 22, true),
                   Entry("WINDOWS", 1, true, 0, 11, 1, 93, 2, 30),
                   Entry("WIN.INI", 2, false, 9211, 6, 16, 94, 4, 51),
                   Entry("SYSTEM.INI", 2, false, 3874, 6, 16, 94, 4, 51),
                   Entry("SYSTEM", 2, true, 0, 11, 1, 93, 2, 30),
                   Entry("USER.EXE", 3, false, 264016, 11, 1, 93, 3, 11),
                   Entry("KRNL386.EXE", 3, false, 75490, 11, 1, 93, 3, 11),
                   Entry("WORK", 1, true, 0, 1, 4, 94, 8, 30, true),
                   Entry("BUDGET94.XLS", 2, false, 38400, 6, 15, 94, 5, 5),
                   Entry("LETTERS", 2, true, 0, 2, 20, 94, 11, 40, true),
                   Entry("SMITH~1.DOC", 3, false, 12800, 6, 13, 94, 10, 17, true),
                   Entry("BANK.DOC", 3, false, 9728, 4, 8, 94, 3, 3)},
                  office);
  AddSampleVolume("Drive D: projects", 2, "06-17-94", "18:02:41",
                  {Entry("PROJECTS", 1, true, 0, 9, 12, 93, 1, 15),
                   Entry("ZENITH", 2, true, 0, 9, 12, 93, 1, 15),
                   Entry("README.TXT", 3, false, 2210, 5, 2, 94, 12, 5),
                   Entry("MAIN.C", 3, false, 18334, 6, 10, 94, 7, 48),
                   Entry("MAKEFILE", 3, false, 612, 3, 30, 94, 9, 1, true),
                   Entry("OLD", 2, true)},
                  office);
  // The last two numbers are the free and the used bytes of the tape. They are given by hand and
  // not added up from the volumes.
  AddTape("OFFICE PC", "Full backup before the DOS 6.22 upgrade", office, 118000000, 41123456);

  std::vector<VolumeShape> archive;
  AddSampleVolume("Projects 1995", 1, "12-29-95", "16:20:00",
                  {Entry("SRC", 1, true, 0, 12, 1, 95, 10, 0, true),
                   Entry("LEDGER.PAS", 2, false, 48120, 11, 30, 95, 4, 44),
                   Entry("LEDGER.EXE", 2, false, 61440, 12, 1, 95, 9, 58, true),
                   Entry("DOCS", 1, true, 0, 12, 1, 95, 10, 0, true),
                   Entry("MANUAL.TXT", 2, false, 30012, 12, 28, 95, 2, 10)},
                  archive);
  AddSampleVolume("Mail archive", 2, "12-29-95", "16:41:12",
                  {Entry("MAIL", 1, true, 0, 7, 7, 95, 7, 7),
                   Entry("INBOX.MBX", 2, false, 1203200, 12, 29, 95, 3, 59),
                   Entry("SENT.MBX", 2, false, 402944, 12, 29, 95, 3, 59)},
                  archive);
  // Keeps a volume without entries in the sample, so the committed file covers that case as well.
  // Its size comes out as 0.
  AddSampleVolume("Empty test volume", 3, "12-30-95", "09:00:00", {}, archive);
  AddTape("ARCHIVE 1995", "Old projects and mail, kept off site", archive, 200000000, 1746028);

  std::vector<VolumeShape> spare;
  AddSampleVolume("Quick backup", 1, "02-14-97", "08:15:30",
                  {Entry("GAMES", 1, true, 0, 2, 1, 97, 6, 6),
                   Entry("TETRIS.EXE", 2, false, 43008, 10, 3, 91, 1, 0)},
                  spare);
  AddTape("SPARE 03", "", spare, 249000000, 43008);
}

TEST_F(TapeDataFile, SampleCatalogueIsCurrentAndReadable) {
  const std::string path = TESTDATA_DIR "/../../samples/SAMPLE.TP";
  BuildSampleCatalogue();
  const std::string want = CatalogueDigest();
  const std::string bytes = Save();
  if (std::getenv("ZENDRIL_WRITE_SAMPLE")) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the same path is opened for reading below.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string committed((std::istreambuf_iterator<char>(in)), {});
  // Compares bytes, so a change in the file layout fails here too, even when the sample's contents
  // are the same.
  EXPECT_EQ(committed, bytes) << "run with ZENDRIL_WRITE_SAMPLE=1 to write the sample again";
  // Clears what the builder made, or the three tapes read back would be added to it and tapeCount
  // would be 6.
  DeleteAllTapes();
  ASSERT_EQ(Read(committed).status, ReadStatus::kRead);
  EXPECT_EQ(tapeCount, 3);
  EXPECT_STREQ(tapeTable[1].volumes[1].title, "Mail archive");
}

}  // namespace
