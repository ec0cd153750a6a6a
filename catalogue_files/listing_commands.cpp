// Open, Merge and Save As of an ASCII Data File around the listing reader and
// writer: the prompts, the operation dialog's title and lines, the messages.
#include "catalogue_files/listing_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/fatal_messages.h"
#include "catalogue/progress.h"
#include "catalogue/tables.h"
#include "catalogue_files/file_commands.h"
#include "catalogue_files/file_prompts.h"
#include "catalogue_formats/listing_reader.h"
#include "catalogue_formats/listing_writer.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_files/string_ids.h"
#include "platform/window/window_layer.h"

namespace {

// Shared by reading and writing. The title joins two string-table texts: for kVerbRead that is 107
// + 6 = 113, followed by the kind's name, 104 + 1 = 105. `whatText` is a whole string id, not an
// offset.
void ShowOperation(HWND dialog, FileVerb titleVerb, int whatText) {
  ShowWindow(dialog, SW_SHOW);
  SetTitle(dialog, IDS_VERB_FIRST + titleVerb, LoadText(IDS_TYPE_FIRST + kAsciiDataFile).c_str());
  SetDlgItemText(dialog, kProgressWhat, LoadText(whatText).c_str());
}

// Lets unique_ptr close the stream on every return path. It does not call the deleter for a null
// pointer, so a failed open never reaches fclose.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void ReadAsciiListing(HWND dialog) {
  if (!askFileName(dialog, program.appInstance, kAsciiDataFile, program.listFileTitle, sizeof program.listFileTitle,
                   program.listFilePath, sizeof program.listFilePath, 0, kVerbOpen)) {
    return;
  }
  std::string error;
  const std::unique_ptr<std::FILE, CloseFile> file(OpenListingFile(program.listFilePath, error));
  if (file == nullptr) {
    ShowFileError(std::string("Cannot open the ASCII Data File\n") + program.listFilePath + "\n" + error);
    return;
  }
  ListingText text(file.get());
  // Captures `text` by reference, so the error reported is the one present when this is called;
  // both the check of the opening lines and the import use it.
  auto showReadError = [&text] {
    ShowFileError(std::string("Could not read the ASCII Data File\n") + program.listFilePath + "\n" +
              std::strerror(text.error()) + "\nNothing was read from it.");
  };
  const bool known = IsTapeListing(text);
  // Tested before `known`, since a failed read can also make the check come out false and would
  // then be reported as a wrong kind of file.
  if (text.error() != 0) return showReadError();
  if (!known) {
    ShowMessage(kMsgNotAListing, "", nullptr, nullptr, program.tapeFileTitle, MB_ICONERROR);
    return;
  }
  // The check has already consumed text from the start, which the import needs again.
  text.Rewind();
  // Shown only now, so that a file turned down above never brings up the operation dialog.
  ShowOperation(dialog, kVerbRead, IDS_READ_LISTING);
  DialogProgress progress(dialog);
  const ReadResult result = ImportListing(text, progress);
  const int leftOut = result.leftOut;
  if (result.status == ReadStatus::kReadFailed) {
    showReadError();
  } else if (result.status == ReadStatus::kCutShort) {
    ShowFileError(std::string(kCutShortText) + "\n" + program.listFilePath + " was not read.");
  } else if (!result.read()) {
    // A limit: the file is left out whole and the catalogue goes on as it was.
    ShowFileError(std::string(FatalMessageText(result.messageId())) + "\n" + program.listFilePath +
                  " was not read.");
  } else if (leftOut > 0) {
    // The read succeeded here, so this is a notice and not an error. A count of 1 gives "1 entry
    // ... was", 3 gives "3 entries ... were".
    const std::string what = leftOut == 1 ? "1 entry deeper than level 31 was"
                                          : std::to_string(leftOut) + " entries deeper than level 31 were";
    ShowMessage(0, (what + " left out of\n" + program.listFilePath +
                    "\nThe catalogue holds directory trees 31 levels deep; the rest was read.")
                       .c_str(),
                nullptr, nullptr, program.appName, MB_OK | MB_ICONASTERISK);
  }
}

void WriteAsciiListing(HWND dialog, int tape) {
  // Valid indexes run from 0 to tapeCount - 1; with 3 tapes, 3 is refused before any prompt
  // appears.
  if (tape < 0 || tape >= tapeCount) return;
  if (!AskListFileToWrite(dialog, "the ASCII Data File")) return;

  // A pipe, a device or a file of several names is written into.
  const SaveResult result =
      WriteReplacing(program.listFilePath, ReplacingFile::Others::kWrittenInPlace, [&](ReplacingFile& file) {
        // Runs inside the callback, so the dialog appears only once WriteReplacing asks for the
        // contents.
        ShowOperation(dialog, kVerbWrite, IDS_WRITE_LISTING);
        DialogProgress progress(dialog);
        return WriteListing(tapeTable[tape], file.stream(), progress);
      });
  if (result.failed()) ShowSaveFailure(result, program.listFilePath, "ASCII Data File");
}
