// The catalogue tables: limits reported without change, deletion, release
// and the fatal path.
#include "catalogue/tables.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/tests/catalogue_builder.h"

namespace {

// Drives the global tape table through begin, commit, abandon, delete, swap, lend, adopt and
// hand-over, and checks labels, counts, capacity and pointers afterwards, above all when a call is
// refused. The fixture installs CountClose as a catalogue hook, so viewsClosed shows which
// operations close views and which leave them alone. Tapes come from the shared builder or are
// built by hand, and whatever is still in the table goes in TearDown. The last tests run the fatal
// path in child processes and check the message texts.
int viewsClosed = 0;
void CountClose() { ++viewsClosed; }

class Tables : public testing::Test {
 protected:
  void SetUp() override {
    viewsClosed = 0;
    SetCatalogueHooks(CountClose, nullptr);
  }
  // The tapes go while CountClose is still installed; clearing the hooks afterwards keeps later
  // tests from calling into this fixture's counter.
  void TearDown() override {
    DeleteAllTapes();
    SetCatalogueHooks(nullptr, nullptr);
  }

  // Appends a tape of volumes numbered from 0 with zero entry tables of the
  // given sizes.
  static void AddTape(const char* label, const std::vector<int>& entriesPerVolume) {
    std::vector<testing_catalogue::VolumeShape> volumes;
    for (std::size_t v = 0; v < entriesPerVolume.size(); ++v) {
      testing_catalogue::VolumeShape& volume = volumes.emplace_back();
      volume.number = static_cast<int>(v);
      // resize gives zeroed records, which the builder copies in and counts: {2, 0} makes one
      // volume with two zero entries and one with none.
      volume.records.resize(static_cast<std::size_t>(entriesPerVolume[v]));
    }
    testing_catalogue::AddTape(label, "", volumes);
  }

  // Joins the committed tapes' labels in table order. A tape still under construction lies at
  // tapeTable[tapeCount] and so does not appear.
  static std::string Labels() {
    std::string s;
    for (int i = 0; i < tapeCount; ++i) s += std::string(tapeTable[i].label) + ";";
    return s;
  }
};

TEST_F(Tables, TapeTableHoldsAtMost256) {
  for (int t = 0; t < 255; ++t) {
    ASSERT_NE(BeginTape(), nullptr);
    CommitTape();
  }
  // Marks the last of the 255 tapes, so that the checks below show whether its record survives the
  // growth for the 256th and the refusal of the 257th.
  std::strcpy(tapeTable[254].label, "LAST");
  TapeRecord* const last = BeginTape();  // the 256th
  ASSERT_NE(last, nullptr);
  CommitTape();
  EXPECT_EQ(tapeCount, 256);
  EXPECT_EQ(tapeCapacity, 256);
  EXPECT_STREQ(tapeTable[254].label, "LAST");
  EXPECT_EQ(ValueOf(tapeTable[255].label[0]), 0);

  // A refused BeginTape must not even move the table: pointers into it stay good.
  TapeRecord* const before = tapeTable;
  EXPECT_EQ(BeginTape(), nullptr);  // the 257th
  EXPECT_EQ(tapeTable, before);
  EXPECT_EQ(tapeCapacity, 256);
  EXPECT_STREQ(tapeTable[254].label, "LAST");
}

TEST_F(Tables, TooManyTapesAtOnceIntoAnEmptyTable) {
  const std::vector<TapeRecord> tapes(257);
  EXPECT_FALSE(AdoptTapes(tapes.data(), 257));
  EXPECT_EQ(tapeTable, nullptr);
  EXPECT_EQ(tapeCapacity, 0);
  // Adopting no tapes succeeds but allocates nothing, so a null table is the normal empty state
  // and no sign of failure.
  EXPECT_TRUE(AdoptTapes(tapes.data(), 0));
  EXPECT_EQ(tapeTable, nullptr);
}

TEST_F(Tables, AnAbandonedTapeLeavesTheCatalogueAsItWas) {
  AddTape("KEPT", {2});
  TapeRecord* tape = BeginTape();
  ASSERT_NE(tape, nullptr);
  // The begun tape takes the slot just past the committed ones, here index 1 with tapeCount still
  // 1.
  EXPECT_EQ(tape, &tapeTable[1]);
  EXPECT_EQ(ValueOf(tape->label[0]), 0);
  std::strcpy(tape->label, "GONE");
  ASSERT_TRUE(GrowVolumeTable(*tape, 3));  // its tables are freed with it
  tape->volumeCount = 3;
  ASSERT_TRUE(CreateEntryTable(tape->volumes[0], 5));
  tape->volumes[0].entryCount = 5;
  AbandonTape();
  EXPECT_EQ(tapeCount, 1);
  EXPECT_EQ(tapeCapacity, 1);
  EXPECT_EQ(Labels(), "KEPT;");
  EXPECT_EQ(ValueOf(tapeTable[0].volumes[0].entryCount), 2);
}

TEST_F(Tables, NoTapeIsBegunInAFullTable) {
  // The builder aborts when BeginTape returns null, so finishing this loop already proves that
  // kMaxTapes tapes fit.
  for (int i = 0; i < kMaxTapes; ++i) AddTape("T", {});
  EXPECT_EQ(BeginTape(), nullptr);
  EXPECT_EQ(tapeCount, kMaxTapes);
  EXPECT_EQ(tapeCapacity, kMaxTapes);
}

TEST_F(Tables, VolumeTableHoldsAtMost256AndKeepsItsRecords) {
  // This record is not in the tape table, so TearDown never reaches it and the test must release
  // its tables itself.
  TapeRecord tape{};
  ASSERT_TRUE(GrowVolumeTable(tape, 1));
  std::strcpy(tape.volumes[0].title, "FIRST");
  // The second argument is the number of volumes to add, not the new size: 1 + 254 + 1 makes 256.
  // volumeTableSize follows this growth although volumeCount is still 0.
  ASSERT_TRUE(GrowVolumeTable(tape, 254));
  ASSERT_TRUE(GrowVolumeTable(tape, 1));  // the 256th
  EXPECT_EQ(volumeTableSize, 256);
  EXPECT_STREQ(tape.volumes[0].title, "FIRST");
  EXPECT_EQ(tape.volumes[255].title[0], 0);

  VolumeRecord* const before = tape.volumes;
  EXPECT_FALSE(GrowVolumeTable(tape, 1));  // the 257th
  EXPECT_EQ(ValueOf(tape.volumes), before);
  EXPECT_EQ(volumeTableSize, 256);
  EXPECT_TRUE(GrowVolumeTable(tape, 0));
  EXPECT_EQ(ValueOf(tape.volumes), before);

  tape.volumeCount = 256;
  ReleaseTapeTables(tape);
  EXPECT_EQ(ValueOf(tape.volumes), nullptr);
  EXPECT_EQ(ValueOf(tape.volumeCount), 0);

  // A first growth past the limit is refused whole, not cut to 256 volumes.
  EXPECT_FALSE(GrowVolumeTable(tape, 257));
  EXPECT_EQ(ValueOf(tape.volumes), nullptr);
}

TEST_F(Tables, EntryTableHoldsAtMost3850) {
  VolumeRecord volume{};
  EXPECT_FALSE(CreateEntryTable(volume, 3851));
  EXPECT_EQ(ValueOf(volume.entries), nullptr);
  // Zero entries succeed with a null table, so callers must judge by the returned bool and not by
  // the pointer.
  EXPECT_TRUE(CreateEntryTable(volume, 0));
  EXPECT_EQ(ValueOf(volume.entries), nullptr);
  ASSERT_TRUE(CreateEntryTable(volume, 3850));
  const DirFileRecord* entries = volume.entries;
  for (int i = 0; i < 3850; ++i) {
    ASSERT_EQ(ValueOf(entries[i].size), 0u);
    ASSERT_EQ(ValueOf(entries[i].stamp), 0u);
  }
  std::free(volume.entries);
}

// A block the reader filled becomes the table, cut to its records; past the
// limit it stays the caller's.
TEST_F(Tables, AnAdoptedBlockIsTheTableOfExactlyItsRecords) {
  // Each record's size is its own index, so a record that was lost or moved shows up by its value.
  auto filled = [](int capacity) {
    auto* block = static_cast<DirFileRecord*>(std::malloc(sizeof(DirFileRecord) * static_cast<std::size_t>(capacity)));
    for (int i = 0; i < capacity; ++i) block[i].size = static_cast<std::uint32_t>(i);
    return block;
  };
  VolumeRecord volume{};
  DirFileRecord* tooMany = filled(3851);
  EXPECT_FALSE(AdoptEntryTable(volume, tooMany, 3851));
  EXPECT_EQ(ValueOf(volume.entries), nullptr);
  // The refusal above left the block with the caller, which is why it can be offered again here;
  // this call takes it over.
  EXPECT_TRUE(AdoptEntryTable(volume, tooMany, 0));  // freed
  EXPECT_EQ(ValueOf(volume.entries), nullptr);
  ASSERT_TRUE(AdoptEntryTable(volume, filled(3851), 3000));
  const DirFileRecord* entries = volume.entries;
  EXPECT_EQ(ValueOf(entries[2999].size), 2999u);
  // The allocator may round a block up by a few bytes; the integer division drops a remainder
  // smaller than one record, so 3000 shows that the block was cut down from 3851.
  EXPECT_EQ(malloc_usable_size(volume.entries) / sizeof(DirFileRecord), 3000u);
  std::free(volume.entries);
}

TEST_F(Tables, SwapTapesMovesWholeRecordsAndIgnoresPlacesPastTheCount) {
  AddTape("A", {1});
  AddTape("B", {2, 3});
  SwapTapes(0, 1);
  EXPECT_EQ(Labels(), "B;A;");
  EXPECT_EQ(ValueOf(tapeTable[0].volumeCount), 2);
  EXPECT_EQ(ValueOf(tapeTable[1].volumes[0].entryCount), 1);
  // With two tapes the valid places are 0 and 1; these lie just outside on either side, and each
  // is tried as both arguments.
  for (int other : {-1, 2}) {
    SCOPED_TRACE(other);
    SwapTapes(0, other);
    SwapTapes(other, 0);
    EXPECT_EQ(Labels(), "B;A;");
  }
}

TEST_F(Tables, LentTapesStandForTheTableUntilTheLoanEnds) {
  AddTape("OWN", {1});
  const TapeRecord* own = tapeTable;
  std::vector<TapeRecord> lent(300);  // more than the table may hold
  std::strcpy(lent[299].label, "LAST");
  // The table now points into the vector's own storage, so the vector must outlive the loan, and
  // the loan must end before TearDown deletes the tapes.
  const TapeLoan loan = LendTapes(lent.data(), static_cast<std::int16_t>(lent.size()));
  EXPECT_EQ(tapeTable, lent.data());
  EXPECT_EQ(tapeCount, 300);
  EXPECT_STREQ(tapeTable[tapeCount - 1].label, "LAST");
  EndTapeLoan(loan);
  EXPECT_EQ(tapeTable, own);
  EXPECT_EQ(Labels(), "OWN;");
  EXPECT_EQ(tapeCapacity, 1);

  const TapeLoan none = LendTapes(nullptr, 0);  // no tapes at all: an empty table
  EXPECT_EQ(tapeTable, nullptr);
  EXPECT_EQ(tapeCount, 0);
  EndTapeLoan(none);
  EXPECT_EQ(Labels(), "OWN;");
}

TEST_F(Tables, DeleteTapeMovesLaterTapesDown) {
  AddTape("A", {2, 0});
  AddTape("B", {1, 3, 0});
  AddTape("C", {});
  // Removing B from A, B, C moves C from place 2 to 1 and shrinks the capacity from 3 to 2.
  DeleteTape(1);
  EXPECT_EQ(Labels(), "A;C;");
  EXPECT_EQ(tapeCapacity, 2);
  EXPECT_EQ(viewsClosed, 1);
  EXPECT_EQ(ValueOf(tapeTable[0].volumeCount), 2);
  EXPECT_NE(ValueOf(tapeTable[0].volumes[0].entries), nullptr);
  EXPECT_EQ(ValueOf(tapeTable[1].volumes), nullptr);
}

TEST_F(Tables, DeleteTapeOutsideTheCountChangesNothing) {
  AddTape("A", {1});
  // 1 is the count itself, the first place past the end; 256 would become 0, the existing tape, if
  // it were cut to eight bits.
  for (int index : {1, -1, 256}) {
    SCOPED_TRACE(index);
    DeleteTape(index);
    EXPECT_EQ(Labels(), "A;");
    EXPECT_EQ(tapeCapacity, 1);
    EXPECT_EQ(viewsClosed, 0);
  }
}

TEST_F(Tables, DeletingTheOnlyTapeEmptiesTheTable) {
  // Covers a tape without volumes, one whose volumes have no entries, and one with entries. Each
  // round starts from the null table the last one left.
  for (auto volumes : {std::vector<int>{}, std::vector<int>{0, 0}, std::vector<int>{5}}) {
    AddTape("ONLY", volumes);
    DeleteTape(0);
    EXPECT_EQ(tapeTable, nullptr);
    EXPECT_EQ(tapeCount, 0);
    EXPECT_EQ(tapeCapacity, 0);
  }
}

// A note is written over the whole field: a shorter one leaves nothing of
// the longer one behind its terminator, a longer one keeps 80 characters.
TEST_F(Tables, SetTapeNoteWritesTheWholeField) {
  AddTape("A", {});
  const struct {
    std::string note;
    std::string kept;
  } cases[] = {{std::string(80, 'x'), std::string(80, 'x')},
               {"short", "short"},
               {std::string(90, 'y'), std::string(80, 'y')},
               {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // Filling the field first makes any byte that SetTapeNote leaves unwritten visible as a 'z'.
    std::memset(tapeTable[0].note, 'z', sizeof tapeTable[0].note);
    SetTapeNote(0, c.note);
    EXPECT_EQ(std::string(tapeTable[0].note), c.kept);
    // Compares all 81 bytes: "short" must be followed by 76 NULs, and the 90-character note keeps
    // 80 characters and one NUL.
    EXPECT_EQ(std::string(tapeTable[0].note, sizeof tapeTable[0].note), c.kept + std::string(81 - c.kept.size(), '\0'));
  }
  SetTapeNote(1, "no such tape");  // nothing written past the table
  EXPECT_EQ(tapeCount, 1);
}

// The tapes handed over keep their tables, which are then the caller's; the
// catalogue keeps the tapes before them.
TEST_F(Tables, HandOverTapesGivesTheTapesWithTheirTables) {
  AddTape("KEPT", {1});
  AddTape("FIRST", {2, 3});
  AddTape("SECOND", {});
  // Starting at the count hands over nothing, so no view needs closing.
  EXPECT_TRUE(HandOverTapes(3).empty());
  EXPECT_EQ(viewsClosed, 0);
  std::vector<TapeRecord> tapes = HandOverTapes(1);
  ASSERT_EQ(tapes.size(), 2u);
  EXPECT_STREQ(tapes[0].label, "FIRST");
  EXPECT_EQ(tapes[0].volumeCount, 2);
  EXPECT_EQ(static_cast<const VolumeRecord*>(tapes[0].volumes)[1].entryCount, 3);
  EXPECT_STREQ(tapes[1].label, "SECOND");
  EXPECT_EQ(Labels(), "KEPT;");
  EXPECT_EQ(tapeCapacity, 1);
  EXPECT_EQ(viewsClosed, 1);
  // These tables are no longer the catalogue's, and must be released before `tapes` is assigned
  // again below.
  for (TapeRecord& tape : tapes) ReleaseTapeTables(tape);

  // A tape under construction stays, after the tapes that remain.
  AddTape("THIRD", {});
  TapeRecord* building = BeginTape();
  ASSERT_NE(building, nullptr);
  ASSERT_TRUE(GrowVolumeTable(*building, 1));
  building->volumeCount = 1;
  // The table holds KEPT, THIRD and the tape being built at place 2. THIRD leaves, and the
  // unfinished tape slides down to place 1.
  tapes = HandOverTapes(1);
  ASSERT_EQ(tapes.size(), 1u);
  EXPECT_EQ(tapeCount, 1);
  ASSERT_EQ(tapeCapacity, 2);
  // Reads through tapeTable because the record has moved since `building` was set; the one volume
  // tells it from THIRD, which had none.
  EXPECT_EQ(tapeTable[1].volumeCount, 1);
  AbandonTape();
  EXPECT_EQ(tapeCapacity, 1);
}

TEST_F(Tables, DeleteAllTapes) {
  DeleteAllTapes();  // nothing to do, nothing closed
  EXPECT_EQ(viewsClosed, 0);
  AddTape("A", {1, 2});
  AddTape("B", {});
  AddTape("C", {3850});
  // A tape half built, as when the listing import is interrupted.
  ASSERT_NE(BeginTape(), nullptr);
  // The unfinished tape is outside tapeCount, so a deletion that walked only the committed tapes
  // would miss its volume table.
  ASSERT_TRUE(GrowVolumeTable(tapeTable[tapeCount], 1));
  tapeTable[tapeCount].volumeCount = 1;
  DeleteAllTapes();
  EXPECT_EQ(tapeTable, nullptr);
  EXPECT_EQ(tapeCount, 0);
  EXPECT_EQ(tapeCapacity, 0);
  EXPECT_GE(viewsClosed, 1);
}

TEST_F(Tables, StringBlockIsZeroFilled) {
  char* block = AllocStringBlock(kStringBlockSize);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < kStringBlockSize; ++i) ASSERT_EQ(block[i], 0);
  FreeStringBlock(block);
}

// The fatal path: the catalogue is released before the program's exit hook
// runs; without a hook the id goes to stderr.
void ExitWithState(int id) { std::_Exit(tapeTable == nullptr && tapeCount == 0 ? id - 150 : 99); }
// Fails again from inside the exit hook with the next id; if the hook were entered each time, this
// would never end.
void ReenterFatal(int id) { FatalError(id + 1); }

TEST_F(Tables, FatalErrorReleasesTheCatalogueAndEnds) {
  // The threadsafe style runs the test anew in a child process for each death check, so the
  // parent's catalogue is untouched and TearDown still has tape A to delete.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AddTape("A", {4});
  SetCatalogueHooks(CountClose, ExitWithState);
  // ExitWithState ends with the id less 150 only if the table is already null and the count 0: id
  // 158 gives 8, while a catalogue not yet released gives 99.
  EXPECT_EXIT(FatalError(kMsgEntryTableOpen), testing::ExitedWithCode(8), "");
  SetCatalogueHooks(CountClose, nullptr);
  EXPECT_DEATH(FatalError(kMsgTapeTableOpen), "fatal error 152");
  // An exit hook that fails again does not loop.
  SetCatalogueHooks(CountClose, ReenterFatal);
  EXPECT_DEATH(FatalError(kMsgVolumeTableOpen), "fatal error 156");
}

TEST(FatalMessages, TextsAsTheyStand) {
  EXPECT_STREQ(FatalMessageText(157),
               "Dir Files in Volume Data has exceeded 3,850\nThe Array is limited to 3,850");
  EXPECT_STREQ(FatalMessageText(151), "Tapes in Data file have exceeded 256\nThe Array is limited to 256");
  for (int id : {151, 152, 153, 154, 155, 156, 157, 158, 160}) EXPECT_NE(FatalMessageText(id), nullptr) << id;
  // The ids have a gap at 159, so a caller must be ready for a null text even between two known
  // ids.
  EXPECT_EQ(FatalMessageText(159), nullptr);
}

}  // namespace
