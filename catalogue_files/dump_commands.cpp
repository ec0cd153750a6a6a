// The volume dump command: prompt, overwrite question, and the dump written
// so that a failure leaves any earlier file whole and is reported.
#include "catalogue_files/dump_commands.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "catalogue_files/file_commands.h"
#include "catalogue_files/program_state.h"
#include "catalogue_files/show_message.h"
#include "catalogue_files/volume_dump.h"
#include "platform/files/replacing_file.h"
#include "platform/window/window_layer.h"

void WriteVolumeDump(HWND window, const VolumeRecord* volume) {
  if (volume == nullptr) return;
  if (!AskListFileToWrite(window)) return;

  ReplacingFile file(listFilePath);
  std::string error;
  if (!file.Open(&error)) {
    ShowFileError(std::string("Cannot create the dump file\n") + listFilePath + "\n" + error);
    return;
  }
  if (!DumpVolume(file.stream(), *volume)) {
    const int code = errno;
    ShowFileError(std::string("Could not write the dump file\n") + listFilePath + "\n" +
              std::strerror(code ? code : EIO));
    return;
  }
  if (!file.Commit(&error)) {
    ShowFileError(std::string("Could not write the dump file\n") + listFilePath + "\n" + error);
  }
}
