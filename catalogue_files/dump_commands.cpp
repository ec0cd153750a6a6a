// The dump commands: prompt, overwrite question, and the dump written so
// that a failure is reported and leaves any earlier regular file whole.
#include "catalogue_files/dump_commands.h"

#include <functional>
#include <ostream>
#include <string>

#include "catalogue_files/file_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_formats/search_dump.h"
#include "catalogue_formats/volume_dump.h"
#include "catalogue_search/catalogue_search.h"

namespace {

// Asks for the file (owned by `window`) and writes it with `dump`, which
// returns false when its stream failed.
void WriteDump(HWND window, const std::function<bool(std::ostream&)>& dump) {
  if (!AskListFileToWrite(window, "the dump file")) return;

  // A printer, a pipe or a file of several names is written into.
  const SaveResult result = WriteReplacing(program.listFilePath, ReplacingFile::Others::kWrittenInPlace,
                                           [&](ReplacingFile& file) { return dump(file.stream()); });
  if (result.failed()) ShowSaveFailure(result, program.listFilePath, "dump file");
}

}  // namespace

void WriteVolumeDump(HWND window, const VolumeRecord* volume) {
  if (volume == nullptr) return;
  WriteDump(window, [volume](std::ostream& out) { return DumpVolume(out, *volume); });
}

void WriteSearchDump(HWND window) {
  const SearchRow* const rows = searchArray;
  const int count = rows ? searchRowCount : 0;
  WriteDump(window, [rows, count](std::ostream& out) { return DumpSearch(out, rows, count); });
}
