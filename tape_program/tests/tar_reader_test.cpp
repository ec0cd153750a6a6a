// The tar header reader: every member as libarchive gives it, for the kinds
// of header it reads; every other kind, and damage, left to libarchive.
#include "tape_program/tar_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tape_program/tests/test_support.h"

namespace {

// What the cases vary in a header; the defaults make an empty plain file in ustar format. The time
// 757382400 is 1 January 1994, 00:00 UTC.
struct Header {
  std::string name;
  char type = '0';
  int64_t size = 0;
  int64_t mtime = 757382400;
  // The literal is in two parts because "\000" in one piece would be read as a single octal
  // escape, one byte instead of three.
  const char* magic = "ustar\0" "00";  // 8 bytes; GNU: "ustar  \0"; empty: none (old tar)
  std::string prefix;
  bool binarySize = false;     // the size in base 256
  std::string sizeField;       // the size field's 12 bytes as they are, when given
  bool signedChecksum = false;  // as old writers summed
};

// One header block, its checksum made.
std::string Block(const Header& h) {
  std::string b(512, '\0');
  // A name of 100 bytes or more fills the field, with no zero byte after it.
  b.replace(0, std::min<size_t>(h.name.size(), 100), h.name.substr(0, 100));
  std::snprintf(&b[100], 8, "%07o", 0644);
  std::snprintf(&b[108], 8, "%07o", 0);
  std::snprintf(&b[116], 8, "%07o", 0);
  if (!h.sizeField.empty()) {
    // `sizeField` must be exactly 12 bytes: any other length would change the size of the block
    // and shift the fields after it.
    b.replace(124, 12, h.sizeField);
  } else if (h.binarySize) {
    b[124] = static_cast<char>(0x80);
    // Big-endian in bytes 128 to 135: 700 is 0x2BC, so b[134] becomes 0x02 and b[135] 0xBC.
    for (int i = 0; i < 8; ++i) b[135 - i] = static_cast<char>((h.size >> (8 * i)) & 0xFF);
  } else {
    std::snprintf(&b[124], 12, "%011llo", static_cast<unsigned long long>(h.size));
  }
  std::snprintf(&b[136], 12, "%011llo", static_cast<unsigned long long>(h.mtime));
  b[156] = h.type;
  // The magic holds a zero byte, so strlen cannot give its length; it only tells the empty magic,
  // which copies nothing, from the 8-byte ones.
  std::memcpy(&b[257], h.magic, std::strlen(h.magic) == 0 ? 0 : 8);
  b.replace(345, std::min<size_t>(h.prefix.size(), 155), h.prefix.substr(0, 155));
  // The checksum covers the whole block, so it must be made after the other fields, with its own 8
  // bytes counted as blanks. A byte 0xC4 adds 196 unsigned but -60 signed.
  long sum = 0;
  for (int i = 0; i < 512; ++i) {
    unsigned char c = i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(b[i]);
    sum += h.signedChecksum ? static_cast<signed char>(c) : c;
  }
  // Six octal digits and a zero byte, then a blank. The largest unsigned sum, 512 * 255 = 130560,
  // is 377000 in octal and still fits.
  std::snprintf(&b[148], 8, "%06lo", sum);
  b[155] = ' ';
  return b;
}

std::string Padded(std::string body) {
  // Rounds up to whole blocks: 0 stays 0, 1 gives 512, 512 stays 512 and 513 gives 1024.
  body.resize((body.size() + 511) / 512 * 512, '\0');
  return body;
}

// A pax header block and its body of these records.
std::string Pax(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string body;
  for (const auto& [key, value] : records) {
    std::string rest = " " + key + "=" + value + "\n";
    // A record's length counts its own digits, so it is searched for upwards. The record for mtime
    // -1000.5 has 15 bytes without its length: 16 fails, since two digits make 17, and 17 holds.
    size_t n = rest.size() + 1;
    while (std::to_string(n).size() + rest.size() != n) ++n;
    body += std::to_string(n) + rest;
  }
  Header h;
  h.name = "PaxHeader";
  h.type = 'x';
  h.size = static_cast<int64_t>(body.size());
  return Block(h) + Padded(body);
}

std::string File(const std::string& name, const std::string& data, int64_t mtime = 757382400) {
  Header h;
  h.name = name;
  h.size = static_cast<int64_t>(data.size());
  h.mtime = mtime;
  return Block(h) + Padded(data);
}

// Two blocks of zeros, the end mark of a tar archive.
const std::string kEnd(1024, '\0');

std::string Describe(const std::string& path, bool isDirectory, int64_t size, int64_t mtime) {
  return path + (isDirectory ? " dir " : " file ") + std::to_string(isDirectory ? 0 : size) + " " +
         std::to_string(mtime);
}

std::vector<std::string> Ours(const std::string& path, TarOutcome* outcome) {
  std::vector<std::string> members;
  *outcome = ReadTarMembers(path, [&members](const TarMember& m) {
    // The path is copied into a string here because the view lasts only until the next call.
    members.push_back(Describe(std::string(m.path), m.isDirectory, m.size, m.modified));
  });
  return members;
}

// What tape.exe takes of each member through libarchive.
std::vector<std::string> Theirs(const std::string& path) {
  std::vector<std::string> members;
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  EXPECT_EQ(archive_read_open_filename(a, path.c_str(), 10240), ARCHIVE_OK);
  archive_entry* e = nullptr;
  int r;
  while ((r = archive_read_next_header(a, &e)) != ARCHIVE_EOF) {
    // ARCHIVE_WARN still comes with a usable entry, so only worse results stop the loop. The break
    // is needed because a failed archive may never reach ARCHIVE_EOF.
    if (r < ARCHIVE_WARN) {
      members.push_back("(damaged)");
      break;
    }
    // The name can be null when libarchive cannot convert it to the current locale, and a
    // std::string must not be made from null.
    const char* name = archive_entry_pathname(e);
    members.push_back(Describe(name ? name : "", archive_entry_filetype(e) == AE_IFDIR, archive_entry_size(e),
                               archive_entry_mtime(e)));
  }
  archive_read_free(a);
  return members;
}

class TarReaderTest : public ::testing::Test {
 protected:
  // libarchive converts pax names from UTF-8 to the locale's character set, so names beyond ASCII
  // need a UTF-8 locale. The locale belongs to the whole process, hence the reset in TearDown.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
  std::string Write(const std::string& bytes) {
    std::string path = dir_ / (std::string("t").append(std::to_string(++count_)) + ".tar");
    WriteText(path, bytes);
    return path;
  }
  TempDir dir_;
  int count_ = 0;
};

TEST_F(TarReaderTest, ReadsMembersAsLibarchiveDoes) {
  Header prefixed;
  prefixed.name = "NAME.TXT";
  prefixed.prefix = "A/LONG/PREFIX";
  Header gnuLong;
  gnuLong.name = "././@LongLink";
  gnuLong.type = 'L';
  const std::string longName = std::string(150, 'n') + "/file.dat";
  // The body of an L member is the next member's name and a zero byte: 150 + 9 + 1 = 160 bytes.
  gnuLong.size = static_cast<int64_t>(longName.size() + 1);
  gnuLong.magic = "ustar  \0";
  Header gnuFile;
  // The file's own header holds only the first 100 bytes; the full name has to come from the L
  // member before it.
  gnuFile.name = longName.substr(0, 100);
  gnuFile.magic = "ustar  \0";
  Header symlink;
  symlink.name = "LINK";
  symlink.type = '2';
  symlink.size = 700;  // no body follows a link, whatever its size says
  Header hardlink;
  hardlink.name = "HARD";
  hardlink.type = '1';
  Header fifo;
  fifo.name = "FIFO";
  fifo.type = '6';
  Header directory;
  directory.name = "DIR/";
  directory.type = '5';
  Header old;
  old.name = "OLD.TXT";
  old.magic = "";
  Header binary;
  binary.name = "BINARY.DAT";
  binary.size = 700;
  binary.binarySize = true;
  Header high;
  high.name = "\xC4\xD6\xDC.TXT";  // bytes from 0x80 up, summed signed
  high.signedChecksum = true;
  // A file whose name ends in "/" is a directory, and its body is read as
  // the next header: a block of zeros there ends the archive.
  Header slashed;
  slashed.name = "SLASHED/";
  slashed.size = 5;

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"files of every body length", File("A", "") + File("B", "x") + File("C", std::string(511, 'c')) +
                                         File("D", std::string(512, 'd')) + File("E", std::string(513, 'e')) + kEnd},
      {"ustar prefix", Block(prefixed) + kEnd},
      {"GNU long name", Block(gnuLong) + Padded(longName + '\0') + Block(gnuFile) + kEnd},
      {"pax path and time",
       Pax({{"path", "Gr\xC3\xBC\xC3\x9F" "e/notes.txt"}, {"mtime", "-1000.5"}, {"atime", "1"}, {"uname", "x"}}) +
           File("placeholder", "abc") + File("AFTER", "") + kEnd},
      {"links, devices, directories", Block(symlink) + Block(hardlink) + Block(fifo) + Block(directory) + kEnd},
      {"old tar, base-256 size, signed sum", Block(old) + Block(binary) + Padded(std::string(700, 'b')) +
                                                 Block(high) + kEnd},
      {"no end blocks", File("A", "x")},
      {"blocks after the end", File("A", "x") + kEnd + File("NOT.LISTED", "")},
      {"a directory by its slash", Block(slashed) + std::string(512, '\0') + File("NOT.LISTED", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    TarOutcome outcome;
    const std::vector<std::string> ours = Ours(path, &outcome);
    EXPECT_EQ(outcome, TarOutcome::kRead);
    EXPECT_EQ(ours, Theirs(path));
    // Two empty lists would be equal too, so at least one member is required.
    EXPECT_FALSE(ours.empty());
  }
}

TEST_F(TarReaderTest, LeavesOtherKindsAndDamageToLibarchive) {
  Header sparse;
  sparse.name = "SPARSE";
  sparse.type = 'S';
  sparse.magic = "ustar  \0";
  Header global;
  global.name = "GLOBAL";
  global.type = 'g';
  Header hardlinkWithBody;
  hardlinkWithBody.name = "HARD";
  hardlinkWithBody.type = '1';
  hardlinkWithBody.size = 3;
  Header slashed;
  slashed.name = "SLASHED/";
  slashed.size = 5;
  std::string damaged = File("A", "x");
  // Changed after the checksum was made, so the block now sums to one more than the checksum says.
  damaged[0] = 'B';

  // In the malformed record "99" replaces the "9 " right after the 512-byte header, so no blank
  // follows the length. The cut body keeps 512 of its 1000 bytes. "abcde" is taken for the header
  // after SLASHED/, and it has no valid checksum.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sparse file", Block(sparse) + kEnd},
      {"global header", Block(global) + kEnd},
      {"pax size", Pax({{"size", "3"}}) + File("A", "abc") + kEnd},
      {"pax sparse map", Pax({{"GNU.sparse.map", "0,3"}}) + File("A", "abc") + kEnd},
      {"pax path with a combining mark", Pax({{"path", "e\xCC\x81.txt"}}) + File("A", "") + kEnd},
      {"malformed pax record", Pax({{"path", "A"}}).replace(512, 2, "99") + File("A", "") + kEnd},
      {"hard link with a body", Block(hardlinkWithBody) + Padded("abc") + kEnd},
      {"damaged checksum", damaged + kEnd},
      {"body past the end", File("A", std::string(1000, 'a')).substr(0, 1024)},
      {"part of a block at the end", File("A", "x") + std::string(100, '\0')},
      {"the body of a directory by its slash", Block(slashed) + Padded("abcde") + File("B", "") + kEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TarOutcome outcome;
    // The members are not compared, since some may be given before kOther.
    Ours(Write(c.bytes), &outcome);
    EXPECT_EQ(outcome, TarOutcome::kOther);
  }
}

// A base-256 size field of 12 bytes: the marker, then `high` and `low`, big-endian.
std::string Base256(uint32_t high, uint64_t low) {
  std::string field(12, '\0');
  // Bit 0x40 of the first byte is the sign and stays clear, which leaves 30 bits of `high`; with
  // the 64 of `low` the largest value is 2^94 - 1.
  field[0] = static_cast<char>(0x80 | ((high >> 24) & 0x3F));
  // Fills bytes 1 to 3, just above the eight of `low`: Base256(1, 0) sets only byte 3 to 1, which
  // is 2^64.
  for (int i = 0; i < 3; ++i) field[static_cast<size_t>(3 - i)] = static_cast<char>((high >> (8 * i)) & 0xFF);
  for (int i = 0; i < 8; ++i) field[static_cast<size_t>(11 - i)] = static_cast<char>((low >> (8 * i)) & 0xFF);
  return field;
}

// A size that libarchive refuses (below 0, or 2^63 - 1 and up, which its
// reading of a field gives as 2^63 - 1) ends what is read at that header,
// whatever the member's type, and the member is given by neither reader; a
// size too large for the archive but held in 63 bits is given as claimed,
// and the archive then ends too soon for both.
TEST_F(TarReaderTest, ClaimedSizesPastWhatTheArchiveHolds) {
  const std::string before = File("before.txt", "abc");
  const std::string after = File("after.txt", "de") + kEnd;
  const std::string kBefore = Describe("before.txt", false, 3, 757382400);
  // The last field, twelve bytes of 0xFF, is -1 in two's complement.
  const struct {
    const char* what;
    std::string field;
  } refused[] = {
      {"2^63 - 1", Base256(0, uint64_t{INT64_MAX})},
      {"2^63", Base256(0, uint64_t{1} << 63)},
      {"2^64", Base256(1, 0)},
      {"2^94 - 1", Base256(0x3FFFFFFF, ~uint64_t{0})},
      {"-1", std::string(12, '\xFF')},
  };
  for (const auto& c : refused) {
    for (const char type : {'0', '5', '2'}) {
      SCOPED_TRACE(std::string(c.what) + ", type " + type);
      Header h;
      h.name = type == '5' ? "huge/" : "huge";
      h.type = type;
      h.sizeField = c.field;
      const std::string path = Write(before + Block(h) + after);
      TarOutcome outcome;
      EXPECT_EQ(Ours(path, &outcome), std::vector<std::string>{kBefore});
      EXPECT_EQ(outcome, TarOutcome::kOther);
      EXPECT_EQ(Theirs(path), (std::vector<std::string>{kBefore, "(damaged)"}));
    }
  }
  // Rounding 2^63 - 2 up to whole blocks goes past INT64_MAX, so a reader must not do that sum in
  // 64 signed bits. Twelve octal digits leave no room for an end byte: 36 one bits, 68719476735.
  const struct {
    const char* what;
    std::string field;
    int64_t size;
  } held[] = {
      {"2^63 - 2", Base256(0, uint64_t{INT64_MAX} - 1), INT64_MAX - 1},
      {"2^62", Base256(0, uint64_t{1} << 62), int64_t{1} << 62},
      {"12 octal digits", "777777777777", (int64_t{1} << 36) - 1},
  };
  for (const auto& c : held) {
    SCOPED_TRACE(c.what);
    Header h;
    h.name = "huge";
    h.sizeField = c.field;
    // after.txt lies inside the body that the huge member claims, so neither reader gives it.
    const std::string path = Write(before + Block(h) + after);
    const std::vector<std::string> both = {kBefore, Describe("huge", false, c.size, 757382400)};
    TarOutcome outcome;
    EXPECT_EQ(Ours(path, &outcome), both);
    EXPECT_EQ(outcome, TarOutcome::kOther);
    // libarchive gives the huge member and fails only when asked for the next header, hence one
    // more line on its side.
    std::vector<std::string> theirs = both;
    theirs.push_back("(damaged)");
    EXPECT_EQ(Theirs(path), theirs);
  }
}

}  // namespace
