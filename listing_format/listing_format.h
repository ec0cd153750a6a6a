// The tape listing: the text that carries the catalogue of one tape from the
// listing tool to the catalogue program. Constants and layout of both forms,
// shared by the tool that writes the Keldorin form and by the catalogue's
// reader and writer. Standard library only.
//
// A listing is one byte per character in code page 437, every line ended by
// CR LF (readers also take a bare LF). It holds one tape: one or more volumes,
// each a header of three lines (volume line, created line, title line), a root
// line beginning with "\", one entry line per directory or file, an empty line,
// and the tape's byte totals.
//
// Keldorin form: a framed banner of five lines once at the top; for each
// volume the header and trailer copied from tape.exe, and the entries drawn as
// a tree with box characters. Zendril form: no banner; each volume framed by
// dash lines, the header written by the program, the entries indented with
// blanks. Both put the key texts and the entry columns in the same places, so
// one reader takes both.
//
// Entry lines. Columns count from 0. The name of an entry of level L starts at
// column 4 * L; everything before it is blanks and the tree's four box
// characters below, so a reader finds the name at the first other character
// (a name may begin with a code page letter such as 0x8E, "Ä"). The date and time field starts at the date column (44, further
// right for deep directories in the Keldorin form, see DateColumn). A file's
// size ends the line at column 75. A line that ends with a size after the
// name columns is a file, any other a directory. An entry without a date
// field has no date.
//
// Years are written in four digits, 1900 + the stored year. The volume's
// creation date is kept as the 8 characters month, separator, day, separator,
// last two digits of the year; when written out again its century is taken
// from those two digits by CreatedCentury (50..99 in the 1900s, 00..49 in the
// 2000s, the same window of years the packed entry dates hold).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace listing {

// ---- Box characters (code page 437) --------------------------------------

// Tree.
inline constexpr char kTreeBar = '\xB3';         // vertical
inline constexpr char kTreeTee = '\xC3';         // branch with a follower
inline constexpr char kTreeHorizontal = '\xC4';  // horizontal
inline constexpr char kTreeCorner = '\xC0';      // last branch

// Banner frame.
inline constexpr char kFrameTopLeft = '\xC9';
inline constexpr char kFrameHorizontal = '\xCD';
inline constexpr char kFrameTopRight = '\xBB';
inline constexpr char kFrameVertical = '\xBA';
inline constexpr char kFrameBottomLeft = '\xC8';
inline constexpr char kFrameBottomRight = '\xBC';

// ---- Tree prefix (Keldorin form) -----------------------------------------
// The prefix of a line at level L >= 1 is L - 1 segments and one connector,
// each kTreeStep characters wide.

inline constexpr int kTreeStep = 4;
// Segment for an ancestor directory that has a following sibling directory.
inline constexpr std::string_view kSegmentBar = " \xB3  ";
// Segment for an ancestor directory without a following sibling directory.
inline constexpr std::string_view kSegmentBlank = "    ";
// Connector of an entry that is followed at its own level.
inline constexpr std::string_view kConnectorTee = " \xC3\xC4\xC4";
// Connector of the last entry at its level.
inline constexpr std::string_view kConnectorLast = " \xC0\xC4\xC4";

// ---- Banner (Keldorin form, once at the top; also shown on the screen) ----

inline constexpr int kBannerWidth = 74;  // characters per line, line end apart
inline constexpr int kBannerInner = 72;  // between the two vertical bars
inline constexpr int kBannerLineCount = 5;
inline constexpr std::string_view kBannerVersionText = "KELDORIN VERSION  1.0";
inline constexpr int kBannerVersionIndent = 25;  // blanks before the version text
// The maker's notice, centred between the bars on banner lines 3 and 4.
inline constexpr std::string_view kBannerNotice1 = "Tape listing tool for the tape catalogue";
inline constexpr std::string_view kBannerNotice2 = "Redirect standard output to a file: one listing per tape";

using BannerLine = std::array<char, kBannerWidth>;

namespace detail {
constexpr BannerLine FrameRule(char left, char right) {
  BannerLine line{};
  line[0] = left;
  for (int i = 1; i < kBannerWidth - 1; ++i) line[i] = kFrameHorizontal;
  line[kBannerWidth - 1] = right;
  return line;
}
// `text` starts at column 1 + indent inside the bars; the rest is blanks.
constexpr BannerLine FramedText(std::string_view text, int indent) {
  BannerLine line{};
  line[0] = kFrameVertical;
  for (int i = 1; i < kBannerWidth - 1; ++i) line[i] = ' ';
  for (std::size_t i = 0; i < text.size(); ++i) line[1 + indent + i] = text[i];
  line[kBannerWidth - 1] = kFrameVertical;
  return line;
}
constexpr int Centred(std::string_view text) {
  return (kBannerInner - static_cast<int>(text.size())) / 2;
}
}  // namespace detail

static_assert(kBannerNotice1.size() <= kBannerInner && kBannerNotice2.size() <= kBannerInner);
static_assert(kBannerVersionIndent + kBannerVersionText.size() + 26 == kBannerInner);

// The five banner lines, each exactly kBannerWidth characters, no line end.
inline constexpr std::array<BannerLine, kBannerLineCount> kBanner = {
    detail::FrameRule(kFrameTopLeft, kFrameTopRight),
    detail::FramedText(kBannerVersionText, kBannerVersionIndent),
    detail::FramedText(kBannerNotice1, detail::Centred(kBannerNotice1)),
    detail::FramedText(kBannerNotice2, detail::Centred(kBannerNotice2)),
    detail::FrameRule(kFrameBottomLeft, kFrameBottomRight),
};

// Banner line `index` (0 to 4) as text.
constexpr std::string_view BannerText(int index) {
  return std::string_view(kBanner[static_cast<std::size_t>(index)].data(), kBannerWidth);
}

// ---- Zendril frame lines (each volume) -----------------------------------

inline constexpr int kFrameWidth = 80;
inline constexpr std::string_view kDashLine =
    "--------------------------------------------------------------------------------";
inline constexpr std::string_view kVersionDashLine =
    "---------------------------- KELDORIN VERSION ----------------------------------";
static_assert(kDashLine.size() == kFrameWidth && kVersionDashLine.size() == kFrameWidth);

// ---- Key texts -------------------------------------------------------------

// Line 2 of a listing contains this; it is how a reader knows a listing.
inline constexpr std::string_view kVersionKey = "KELDORIN VERSION";
// A line containing this starts a volume (the volume line).
inline constexpr std::string_view kVolumeLabelKey = "Volume label: ";
inline constexpr std::string_view kVolumeSizeKey = "Volume size:";
// The volume header copied from tape.exe runs from a line beginning with
// kHeaderStart through the next line beginning with kHeaderEnd.
inline constexpr std::string_view kHeaderStart = "Volume #";
inline constexpr std::string_view kHeaderEnd = "Volume title:";
// Totals, followed by a number with thousands separators.
inline constexpr std::string_view kBytesAvailableKey = "Bytes available:";
inline constexpr std::string_view kBytesUsedKey = "Bytes used:";

// Lines as the Zendril form writes them.
inline constexpr std::string_view kVolumeLineFormat = "Volume #%3i    Volume label: %-18sVolume size: %s";
inline constexpr std::string_view kCreatedLineFormat = "Created on %s at %s   Ver: %s";
inline constexpr std::string_view kTitlePrefix = "Volume Title: ";
inline constexpr std::string_view kBytesAvailablePrefix = "Bytes available: ";
inline constexpr std::string_view kBytesUsedPrefix = "Bytes used: ";

// Root lines: every line beginning with kRootMark is skipped by readers.
inline constexpr char kRootMark = '\\';
inline constexpr std::string_view kZendrilRootLine = "\\";
inline constexpr int kKeldorinRootWidth = 44;  // "\" and 43 blanks

// ---- Reading limits --------------------------------------------------------

inline constexpr int kMaxLineText = 126;  // a reader keeps this much of a line
inline constexpr int kLabelWidth = 18;    // tape label kept / written
inline constexpr int kTitleWidth = 47;    // volume title kept
inline constexpr int kVersionWidth = 12;  // version text kept

// ---- Created line columns --------------------------------------------------

inline constexpr int kCreatedDateColumn = 11;  // MM?DD?YYYY, 10 characters
inline constexpr int kCreatedDateWidth = 10;
inline constexpr int kCreatedKeptHead = 6;    // month, separator, day, separator
inline constexpr int kCreatedYearTail = 8;    // offset of the last two year digits
inline constexpr int kCreatedDateKept = 8;    // createdDate characters
inline constexpr int kCreatedTimeColumn = 25;
inline constexpr int kCreatedTimeWidth = 8;
inline constexpr int kVersionColumn = 41;

// Century of a kept two-digit creation year (see the top of this file).
constexpr int CreatedCentury(int twoDigitYear) { return twoDigitYear >= 50 ? 1900 : 2000; }

// ---- Entry line columns ----------------------------------------------------

inline constexpr int kNameWidth = 12;
inline constexpr int kDateColumn = 44;  // the date column of levels 0 to 6

// Date and time field "MM-DD-YYYY  HH:MM AM": offsets from its start.
inline constexpr int kDateFieldWidth = 20;          // as the Zendril form writes it
inline constexpr int kKeldorinDateFieldWidth = 21;  // as copied from tape.exe
inline constexpr int kMonthOffset = 0;
inline constexpr int kDayOffset = 3;
inline constexpr int kYearOffset = 6;  // four digits
inline constexpr int kHourOffset = 12;
inline constexpr int kMinuteOffset = 15;
inline constexpr int kAmPmOffset = 18;  // 'A' or 'P', then 'M'
inline constexpr std::string_view kEntryDateFormat = "%02d-%02d-%04d  %02d:%02d %cM";

// Size of a file: right-aligned with "," every three digits, ending at column
// kSizeLastColumn.
inline constexpr int kSizeLastColumn = 75;
inline constexpr int kKeldorinSizeColumn = 65;  // 11 characters
inline constexpr int kKeldorinSizeWidth = 11;
inline constexpr int kZendrilSizeColumn = 64;  // 12 characters ("%12s")
inline constexpr int kZendrilSizeWidth = 12;

// The longest directory line down to level 6 (line end apart); deeper, the
// date column moves right and directory lines grow longer.
inline constexpr int kLongestDirectoryLine = 65;

// The date column of a directory's own line and of the file lines directly
// inside it, by the directory's level (the root is level 0).
constexpr int DateColumn(int directoryLevel) {
  return directoryLevel <= 6 ? kDateColumn : kDateColumn + 12 * ((directoryLevel - 4) / 3);
}
static_assert(DateColumn(0) == 44 && DateColumn(6) == 44 && DateColumn(7) == 56 &&
              DateColumn(9) == 56 && DateColumn(10) == 68 && DateColumn(13) == 80);

// ---- tape.exe entry line columns (what the Keldorin form copies) -----------

inline constexpr int kSourceNameColumn = 0;  // 12 characters
inline constexpr int kSourceSizeColumn = 15;  // 11 characters
inline constexpr int kSourceSizeWidth = 11;
inline constexpr int kSourceDirMarkColumn = 19;  // "<DIR>" on a directory entry
inline constexpr int kSourceDateColumn = 28;     // 21 characters
inline constexpr int kSourcePathColumn = 49;     // "\..." of the holding directory

}  // namespace listing
