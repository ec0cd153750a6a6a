// The file commands' texts, exactly as the program shows them.
#include "catalogue_files/file_command_strings.h"

#include "catalogue_files/file_prompts.h"
#include "catalogue_files/string_ids.h"

std::vector<StringTemplate> FileCommandStrings() {
  return {
      {IDS_APP_NAME, "Zendril"},
      {IDS_FILTER_FIRST + kTapeDataFile, "Tape Data File (*.Tp)|*.Tp|All Files (*.*)|*.*|"},
      {IDS_FILTER_FIRST + kAsciiDataFile, "ASCII Data File (*.LST *.Txt)|*.LST *.Txt|All Files (*.*)|*.*|"},
      {IDS_TYPE_FIRST + kTapeDataFile, "Tape Data File"},
      {IDS_TYPE_FIRST + kAsciiDataFile, "ASCII Data File"},
      {IDS_OVERWRITE, "File exist, Overwrite file"},
      {IDS_VERB_FIRST + kVerbOpen, "Open "},
      {IDS_VERB_FIRST + kVerbCreate, "Create "},
      {IDS_VERB_FIRST + kVerbSave, "Save "},
      {IDS_VERB_FIRST + kVerbSaveAs, "Save As "},
      {IDS_VERB_FIRST + kVerbWrite, "Write "},
      {IDS_VERB_FIRST + kVerbMerge, "Merge "},
      {IDS_VERB_FIRST + kVerbRead, "Read "},
      {IDS_READ_LISTING, "Read an ASCII 'Keldorin.Exe'"},
      {IDS_WRITE_LISTING, "Write an ASCII 'Keldorin.Exe'"},
      {IDS_TAPE_DATA, "Tape Data : "},
      {IDS_NAME_TOO_LONG,
       "This name is longer than the file system takes:\n"},
      {kMsgNotAListing, "Error Reading ASCII, Not a known type of file"},
  };
}
