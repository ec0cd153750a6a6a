// The file list line layout and scroll arithmetic, free of any window: the
// title, the headings, the rule and one row per entry as draw operations in
// client pixels, and the new first line for each scroll code. The file list
// window hands the operations to the window layer; the search results window
// draws its rows with the same columns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VolumeRecord;
struct DirFileFields;

// Fixed pixel columns of the layout.
inline constexpr int kHeadingTop = 10;
inline constexpr int kDateColumn = 300;
inline constexpr int kTimeColumn = 380;
inline constexpr int kSizeColumn = 455;
inline constexpr int kRuleRight = 530;
// Space kept above the rows for the headings and the rule, besides one line.
inline constexpr int kHeadingMargin = 13;
// The size a file list or search results window opens at, wide enough for
// the columns up to the rule.
inline constexpr int kListWindowWidth = 550;
inline constexpr int kListWindowHeight = 242;
// The window bytes both windows' classes keep: room for a file list
// window's slot word (kSlotWord).
inline constexpr int kListWindowExtraBytes = 4;

// A text whose top-left corner is at (x, y).
struct TextDraw {
  int x;
  int y;
  std::string text;
  bool operator==(const TextDraw&) const = default;
};

// A line drawn with the context's pen from (x1, y1) to (x2, y2).
struct LineDraw {
  int x1;
  int y1;
  int x2;
  int y2;
  bool operator==(const LineDraw&) const = default;
};

struct DrawList {
  std::vector<TextDraw> texts;
  std::vector<LineDraw> lines;
};

// What the window's default (system) font measures: the row pitch L
// (tmHeight + tmExternalLeading) and the indent unit A (tmAveCharWidth).
struct LineMetrics {
  int lineHeight;
  int indentUnit;
};

// "#<slot>  <title>  <size> b,  <entries> Dir/Files".
std::string FileListTitle(int slotNumber, const VolumeRecord& volume);

// Entry lines that fit below the headings in a client area of this height.
int16_t FileListLinesPerPage(int clientHeight, int lineHeight);

// The scroll bar is needed while the entries do not all fit on one page.
bool FileListNeedsScrollBar(int16_t linesPerPage, int16_t lineCount);

// The texts of one entry's columns. Date and time are empty for an entry
// without a date; the size is empty for a directory.
std::string EntryNameText(const DirFileFields& fields);
std::string EntryDateText(const DirFileFields& fields);
std::string EntryTimeText(const DirFileFields& fields);
std::string EntrySizeText(const DirFileFields& fields);

// The column headings at y 10 and the rule beneath them.
void AddListHeadings(DrawList& draw, const LineMetrics& metrics);

// The width in pixels of a text in the font the rows are drawn in.
using TextWidth = std::function<int(std::string_view text)>;

// One entry's name at nameX and its date, time and size in their columns,
// all with their tops at y; empty columns add no text. A name that would
// reach into the date's column (measured by `width`, without its trailing
// blanks) is drawn whole, and the row's date, time and size move right to
// stand one indent unit clear of it. Without `width` every name is taken
// to fit.
void AddEntryRow(DrawList& draw, const DirFileFields& fields, int nameX, int y, const LineMetrics& metrics,
                 const TextWidth& width);

// The whole picture of a file list window: headings, rule, then the entries
// from firstLine down while rows start within clientBottom. Each entry is
// unpacked into the shared entryFields. Indices outside the volume's table
// are never read, whatever firstLine holds. A volume without a dir/file
// table gives an empty picture.
DrawList LayoutFileList(const VolumeRecord& volume, int16_t firstLine, int clientBottom,
                        const LineMetrics& metrics, const TextWidth& width = {});

// The result of one scroll code: the new first line, and whether the window
// must be repainted (false when the code changes nothing).
struct ScrollOutcome {
  int16_t firstLine;
  bool repaint;
  bool operator==(const ScrollOutcome&) const = default;
};

// The scroll codes of a vertical scroll bar, with the thumb's position for
// the thumb's release, for a list whose page step is `pageStep` (at least 1).
ScrollOutcome ScrollByCode(int16_t firstLine, int16_t lineCount, int16_t linesPerPage, int pageStep,
                           int scrollCode, uint16_t thumbPosition);

// ScrollByCode for a file list window: a page less one line.
ScrollOutcome ScrollFileList(int16_t firstLine, int16_t lineCount, int16_t linesPerPage,
                             int scrollCode, uint16_t thumbPosition);

// Where a new file list window goes on the screen: cascaded below the tape
// list window (left edge mainLeft, bottom edge mainBottom), 22 pixels right
// and down per slot number, one step further while the search results
// window is open; near the desktop's bottom edge it is moved up instead.
struct CascadePoint {
  int x;
  int y;
  bool operator==(const CascadePoint&) const = default;
};
CascadePoint FileListCascadePosition(int mainLeft, int mainBottom, int desktopBottom,
                                     int slotNumber, bool searchResultsOpen);
