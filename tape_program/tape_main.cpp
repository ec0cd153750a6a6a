// tape.exe: answers keldorin's SEARCH command for a tape whose volumes are
// archives. Everything it has to say goes to standard output, which keldorin
// reads back: the listing, or one "Error NN:" or "Invalid format." line with
// the matching exit status.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "tape_program/archive_volume.h"
#include "tape_program/search_command.h"
#include "tape_program/search_listing.h"
#include "tape_program/tape.h"

#ifndef TAPE_VERSION
#define TAPE_VERSION "0"
#endif

namespace {

// Exit statuses, each with its "Error NN" line.
constexpr int kOutOfMemory = 8;
constexpr int kWriteFault = 29;
constexpr int kNoTape = 21;
constexpr int kUnreadableVolume = 30;
constexpr int kNoSuchVolume = 45;
constexpr int kLocked = 65;
constexpr int kInvalidFormat = 255;

constexpr const char* kUsage =
    "Usage: tape.exe SEARCH [path] [/V=n] [/S | /-S] [/P] [/D:MM-DD-YY] [/L=password]\n"
    "       tape.exe --help | --version\n"
    "Lists volume n (default 1) of the tape that TAPE names (a directory of\n"
    "archive files, or one archive) for keldorin; unset, the sample tape.\n";

// The answer is one line: a control character from a file name or from
// libarchive's reason must not start another line that keldorin would read.
int Answer(int status, std::string line) {
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  std::printf("%s\r\n", line.c_str());
  std::fflush(stdout);
  return status;
}

// The sample tape, found from where this program is, as Zendril finds its
// help: beside it in the build tree (samples/tape), else in the installed
// tree's share folder. Nothing of the machine that built it is compiled in.
std::string SampleTape() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const fs::path beside = folder / "samples" / "tape";
  const fs::path installed = folder.parent_path() / "share" / "zendril" / "samples" / "tape";
  return (fs::exists(beside, ec) ? beside : installed).string();
}

int Error(int status, const std::string& text) {
  return Answer(status, "Error " + std::to_string(status) + ": " + text);
}

int Search(const std::string& tail) {
  std::string reason;
  std::optional<SearchCommand> command = ParseSearchCommand(tail, &reason);
  if (!command) return Answer(kInvalidFormat, "Invalid format. " + reason);

  const char* named = std::getenv("TAPE");
  std::string location = named != nullptr && *named != '\0' ? named : SampleTape();
  Tape tape;
  if (!OpenTape(location, &tape, &reason)) return Error(kNoTape, reason);
  if (command->volume > tape.volumes.size()) {
    return Error(kNoSuchVolume, "There is no volume " + std::to_string(command->volume) + " on this tape; it holds " +
                                    std::to_string(tape.volumes.size()));
  }
  const TapeVolume& file = tape.volumes[command->volume - 1];
  std::string volumeName = "Volume " + std::to_string(command->volume) + " (" + file.name + ")";

  ArchiveVolume volume;
  switch (ReadArchiveVolume(file.path, command->password, &volume, &reason)) {
    case ReadOutcome::kRead:
      break;
    case ReadOutcome::kLocked:
      return Error(kLocked, volumeName + (command->password.empty() ? " is locked: it needs a password"
                                                                   : " is locked: the password does not open it"));
    case ReadOutcome::kUnreadable:
      return Error(kUnreadableVolume, volumeName + " cannot be read: " + reason);
  }

  VolumeHeader header;
  header.number = command->volume;
  header.label = tape.label;
  header.size = file.size;
  header.created = file.modified;
  header.version = volume.format;
  header.title = file.name;
  bool written = true;
  {
    ListingOutput out([&written](std::string_view text) {
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) written = false;
    });
    WriteSearchListing(header, volume.tree, *command, TapeTotals{tape.bytesAvailable, tape.bytesUsed}, &out);
  }
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "tape.exe: the listing could not be written\n");
    return kWriteFault;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Member names are UTF-8 in most archives; libarchive converts through
  // the locale's character set.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // For a person at the prompt; keldorin's command always starts with SEARCH.
  if (argc >= 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : kWriteFault;
  }
  if (argc >= 2 && std::string(argv[1]) == "--version") {
    std::printf("tape.exe %s\n", TAPE_VERSION);
    return std::fflush(stdout) == 0 ? 0 : kWriteFault;
  }
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  try {
    return Search(tail);
  } catch (const std::bad_alloc&) {
    return Error(kOutOfMemory, "Not enough memory to list the volume");
  }
}
