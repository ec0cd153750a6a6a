// The file list line layout and scroll arithmetic (see file_list_layout.h).
#include "catalogue_windows/file_list_layout.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/entry_packing.h"
#include "catalogue/records.h"
#include "catalogue/tables.h"
#include "catalogue/thousands.h"

namespace {

// Scroll codes of a vertical scroll bar.
enum : int {
  // These values equal the Windows SB_ codes, and the window procedure passes its WM_VSCROLL code
  // here unchanged, so they must not be renumbered.
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
};

}  // namespace

std::string FileListTitle(int slotNumber, const VolumeRecord& volume) {
  return std::string("#").append(std::to_string(slotNumber)) + "  " + FieldText(volume.title) + "  " +
         ThousandsText(volume.size) + " b,  " + std::to_string(volume.entryCount) +
         " Dir/Files";
}

// Whole lines only: a height of 200 with 16-pixel lines gives (200 - 13 - 16) / 16 = 10. The guard
// keeps the division from a zero line height.
int16_t FileListLinesPerPage(int clientHeight, int lineHeight) {
  if (lineHeight <= 0) return 0;
  return static_cast<int16_t>((clientHeight - kHeadingMargin - lineHeight) / lineHeight);
}

bool FileListNeedsScrollBar(int16_t linesPerPage, int16_t lineCount) {
  return linesPerPage < lineCount;
}

std::string EntryNameText(const DirFileFields& fields) {
  // The name is a fixed-width field taken at its full size, so its padding stays in the text;
  // AddEntryRow leaves trailing blanks out only when it measures.
  std::string text(fields.name, sizeof fields.name);
  if (fields.isDir) text += " <Dir > -----";
  return text;
}

std::string EntryDateText(const DirFileFields& fields) {
  if (fields.month == 0) return {};
  char text[16];
  // Four-digit years: the catalogue holds the year less 1900.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", fields.month, fields.day, 1900 + fields.year);
  return text;
}

std::string EntryTimeText(const DirFileFields& fields) {
  if (fields.month == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d %cM", fields.hour, fields.minute,
                fields.isAm ? 'A' : 'P');
  return text;
}

std::string EntrySizeText(const DirFileFields& fields) {
  if (fields.isDir) return {};
  return ThousandsText(fields.size);
}

void AddListHeadings(DrawList& draw, const LineMetrics& metrics) {
  draw.texts.push_back({metrics.indentUnit, kHeadingTop, "Directory - Files Names"});
  draw.texts.push_back({kDateColumn, kHeadingTop, "Dated"});
  draw.texts.push_back({kTimeColumn, kHeadingTop, "Time"});
  draw.texts.push_back({kSizeColumn, kHeadingTop, "Size of File"});
  // With a line height of 16 the rule lies at y 28, and LayoutFileList starts its first row below
  // it at 32.
  const int ruleY = metrics.lineHeight + 12;
  draw.lines.push_back({metrics.indentUnit, ruleY, kRuleRight, ruleY});
}

void AddEntryRow(DrawList& draw, const DirFileFields& fields, int nameX, int y, const LineMetrics& metrics,
                 const TextWidth& width) {
  std::string name = EntryNameText(fields);
  int shift = 0;
  if (width) {
    // For an all-blank name the search gives npos, and npos + 1 wraps to 0, an empty view. The
    // view points into name, so measuring must come before the move below.
    const std::string_view shown(name.data(), name.find_last_not_of(' ') + 1);
    // With an indent unit of 8, a name at 8 that is 310 wide ends at 318, so the shift is 8 + 310
    // + 8 - 300 = 26 and the date stands at 326.
    shift = std::max(0, nameX + width(shown) + metrics.indentUnit - kDateColumn);
  }
  draw.texts.push_back({nameX, y, std::move(name)});
  // Date and time are both empty exactly when the month is 0, so testing the date covers the time
  // too.
  if (std::string date = EntryDateText(fields); !date.empty()) {
    draw.texts.push_back({kDateColumn + shift, y, std::move(date)});
    draw.texts.push_back({kTimeColumn + shift, y, EntryTimeText(fields)});
  }
  if (std::string size = EntrySizeText(fields); !size.empty()) {
    draw.texts.push_back({kSizeColumn + shift, y, std::move(size)});
  }
}

DrawList LayoutFileList(const VolumeRecord& volume, int16_t firstLine, int clientBottom,
                        const LineMetrics& metrics, const TextWidth& width) {
  DrawList draw;
  // A volume without a table has nothing to show, not even the headings.
  if (volume.entries == nullptr) return draw;
  AddListHeadings(draw, metrics);
  const int L = metrics.lineHeight;
  // A zero line height would keep the loop's height test true for every row, so only the headings
  // are returned.
  if (L <= 0) return draw;
  // The index is taken as unsigned 16-bit, so a negative firstLine reads nothing.
  const auto first = static_cast<uint16_t>(firstLine);
  // The sum first + k is an int and cannot wrap at 65535; it is checked against entryCount before
  // the entry is read.
  for (int k = 0; (k + 1) * L <= clientBottom && first + k < volume.entryCount; ++k) {
    UnpackEntry(volume.entries[first + k], entryFields);
    // Level 1 starts one indent unit in, under the name heading, and each deeper level adds four:
    // 1, 5, 9.
    const int nameX = (4 * entryFields.level - 3) * metrics.indentUnit;
    AddEntryRow(draw, entryFields, nameX, (k + 2) * L, metrics, width);
  }
  return draw;
}

ScrollOutcome ScrollByCode(int16_t firstLine, int16_t lineCount, int16_t linesPerPage, int pageStep,
                           int scrollCode, uint16_t thumbPosition) {
  if (pageStep < 1) pageStep = 1;  // never a step that moves nothing, or backwards
  const int last = lineCount - 1;
  int next = firstLine;
  switch (scrollCode) {
    case kLineUp:
      if (firstLine == 0) return {firstLine, false};
      next = firstLine - 1;
      break;
    case kLineDown:
      if (firstLine >= last) return {firstLine, false};
      next = firstLine + 1;
      break;
    case kPageUp:
      next = firstLine >= linesPerPage ? firstLine - pageStep : 0;
      if (next < 0) next = 0;
      break;
    case kPageDown:
      next = lineCount - linesPerPage >= firstLine ? firstLine + pageStep : last;
      if (next > last) next = last;
      break;
    case kThumbPosition:
      next = static_cast<int16_t>(thumbPosition);
      break;
    case kTop:
      next = 0;
      break;
    case kBottom:
      next = last;
      break;
    // Dragging the thumb leaves the list still; it moves on release, when kThumbPosition arrives.
    case kThumbTrack:
    default:
      return {firstLine, false};
  }
  return {static_cast<int16_t>(next), true};
}

ScrollOutcome ScrollFileList(int16_t firstLine, int16_t lineCount, int16_t linesPerPage,
                             int scrollCode, uint16_t thumbPosition) {
  // A page step keeps the last line of the old page as the first of the new one.
  return ScrollByCode(firstLine, lineCount, linesPerPage, linesPerPage - 1, scrollCode,
                      thumbPosition);
}

CascadePoint FileListCascadePosition(int mainLeft, int mainBottom, int desktopBottom,
                                     int slotNumber, bool searchResultsOpen) {
  constexpr int kStep = 22;
  const int n = slotNumber;
  const int s = searchResultsOpen ? 1 : 0;
  CascadePoint at{mainLeft + kStep * (n + s), 0};
  // With mainBottom 300 and desktopBottom 480, slot 4 passes (476 < 480) and gets y 388. Slot 5
  // fails at 498; q is 8, so y returns to 300 while x keeps moving right.
  if (mainBottom + kStep * (n + 4) < desktopBottom) {
    at.y = mainBottom + kStep * (n + s);
  } else {
    // Within four steps of the bottom: move up by q - 3 steps; the search
    // results window's step is not added here.
    const int q = (desktopBottom - mainBottom) / kStep;
    at.y = mainBottom + kStep * (n + 3 - q);
  }
  return at;
}
