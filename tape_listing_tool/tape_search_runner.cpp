// The volume loop and its conversation with tape.exe.
#include "tape_listing_tool/tape_search_runner.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos/dos.h"
#include "tape_listing_tool/directory_tree.h"
#include "tape_listing_tool/search_output_parser.h"
#include "tape_listing_tool/tree_printer.h"

namespace keldorin {
namespace {

constexpr unsigned kLastVolume = 65535;
constexpr char kBell = '\x07';

std::string Format(const char* format, unsigned value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Digits after leading blanks, up to the first non-digit; 0 without digits.
unsigned DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 100000000u) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

// Reads lines until one begins with `key`; false at the end of the file.
// Over-long lines still count here: only their text on the screen is cut.
bool FindLine(ScratchFile& scratch, std::string_view key, std::string& line) {
  while (true) {
    int r = ReadScratchLine(scratch, line);
    if (r == kPrematureEnd) return false;
    if (StartsWith(line, key)) return true;
  }
}

}  // namespace

ResultCode BuildSearchCommand(const Options& options, unsigned volume, std::string& command) {
  command = "SEARCH ";
  command += options.path;
  command += " /V=" + std::to_string(volume);
  command += " /P";
  if (!options.dateFilter.empty()) {
    command += "/D" + options.dateFilter + " ";
  }
  if (!options.password.empty()) {
    command += "/L=\"" + options.password + "\" ";
  }
  command += options.subdirs ? "/S " : "/-S ";
  // DOS passes no longer command tail; a cut one would search something else.
  return command.size() > kMaxCommandText ? kCommandTooLong : kSuccess;
}

int InterpretStatus(int exitStatus, ScratchFile& scratch, std::string& message) {
  if (exitStatus == -1) {
    message = "Could not execute Tape.exe\n";
    return kTapeNotRun;
  }
  std::string line;
  if (exitStatus == 255) {
    constexpr std::string_view kInvalid = "Invalid format";
    if (!FindLine(scratch, kInvalid, line)) {
      message = Format("Unknown error (%u)\n", kPrematureEnd);
      return kPrematureEnd;
    }
    std::size_t dot = line.find('.', kInvalid.size());
    message = line.substr(0, dot);
    return kUsage;
  }
  constexpr std::string_view kError = "Error";
  if (!FindLine(scratch, kError, line)) {
    message = Format("Unknown error (%u)\n", kPrematureEnd);
    return kPrematureEnd;
  }
  message = line;
  std::string_view number(line);
  number.remove_prefix(kError.size());
  number = number.substr(0, number.find(':'));
  return static_cast<int>(DecimalValue(number));
}

ResultCode AskPassword(unsigned volume, std::string& password, TapeRunner& runner) {
  // Raw input before the prompt shows, so that no typed key is ever echoed.
  std::unique_ptr<KeyInput> keys = runner.OpenKeys();
  runner.Show(std::string(1, kBell).append(Format("Enter a password for volume %u.\nPress Esc to abort.\n", volume)));
  std::string typed;
  while (true) {
    int key = keys->ReadKey();
    switch (key) {
      case -1:    // no more input can come
      case 0x03:  // Ctrl+C in raw mode
      case 0x1B:
        return kUserAborted;
      case 0x08:
      case 0x7F:  // what a terminal's Backspace key sends
        if (typed.empty()) {
          runner.Show(std::string(1, kBell));
        } else {
          typed.pop_back();
          runner.Show("\x08");
        }
        break;
      case 0x0D:
      case 0x0A:  // Enter on standard input that is not a terminal
        password = typed;
        runner.Show("\rPassword accepted\n");
        return kSuccess;
      default:
        if (typed.size() == kMaxPassword) {
          runner.Show(std::string(1, kBell));
        } else {
          typed.push_back(static_cast<char>(key));
          runner.Show("*");
        }
        break;
    }
  }
}

ResultCode RunVolumes(std::FILE* listing, Options& options, TapeRunner& runner) {
  const bool single = !options.volumeText.empty();
  unsigned volume = single ? DecimalValue(options.volumeText) : 1;
  const unsigned last = single ? volume : kLastVolume;
  DirectoryTree tree;
  // The trailer of the volume listed last (the tape's totals among its
  // lines) goes out only before the next volume's header or once the run
  // has ended whole: a listing that a failure ends lacks its totals, and so
  // is never taken for a whole tape.
  std::string trailer;
  ResultCode result = kSuccess;
  int status = 0;  // tape.exe's exit status, then its judged error number
  bool retry = false;
  do {
    FreeTree(tree);
    retry = false;
    std::string command;
    result = BuildSearchCommand(options, volume, command);
    if (result != kSuccess) break;
    std::FILE* scratchStream = runner.OpenScratch();
    if (scratchStream == nullptr) {
      result = kScratchNotOpened;
      break;
    }
    runner.Show(Format("Executing Tape Search for volume %u\n", volume));
    dos::ProgramStatus ran = runner.RunTape(command);
    runner.Show("Tape Search execution complete\n");

    ScratchFile scratch(scratchStream);
    if (runner.EndRequested()) {
      // Asked to end (Ctrl+C, a termination, a hang-up): tape.exe was
      // ended with it, and what it left is not looked at.
      result = kUserAborted;
    } else if (!dos::SeekStream(scratchStream, 0) || !scratch.Seek(0)) {
      result = kSeekFailed;
    } else if (ran.kind == dos::ProgramStatus::Kind::kSignalled ||
               ran.kind == dos::ProgramStatus::Kind::kUnknown) {
      result = kTapeAbnormalEnd;
    } else {
      const int exitStatus = ran.kind == dos::ProgramStatus::Kind::kNotStarted ? -1 : ran.value;
      status = exitStatus;
      if (exitStatus != 0) {
        std::string message;
        const int code = InterpretStatus(exitStatus, scratch, message);
        status = code;
        if (exitStatus == -1) {
          result = kTapeNotRun;
        } else if (code == kTapeNoSuchVolume && single) {
          result = kTapeNoSuchVolume;
          runner.Show(message);
        } else if (code == kTapeNoSuchVolume && exitStatus == kTapeNoSuchVolume) {
          // The end of the volumes. With another exit status tape.exe failed
          // on a volume that exists, whatever its line says, and the
          // listing lacks the rest of the tape: that is reported below.
        } else if (code == kTapeVolumeLocked) {
          result = AskPassword(volume, options.password, runner);
          if (result == kSuccess) {
            status = 0;
            retry = true;
          }
        } else if (code != kSuccess) {
          // The message's line, then an empty line.
          if (!message.ends_with('\n')) message += '\n';
          runner.Show(message + "\n");
          result = (exitStatus == 255 && code == kUsage) ? kUsage : kTapeFailed;
        }
      }
      if (result == kSuccess && status == 0 && !retry) {
        result = ListVolume(listing, scratch, tree, trailer);
        if (std::fflush(listing) != 0 && result == kSuccess) result = kListingWriteFailed;
        if (result == kSuccess && runner.EndRequested()) result = kUserAborted;
        FreeTree(tree);
        ++volume;
      }
    }
    runner.CloseScratch(scratchStream);
  } while (result == kSuccess && status == 0 && (retry || volume < last));
  if (result == kSuccess) {
    std::fwrite(trailer.data(), 1, trailer.size(), listing);
    if (std::fflush(listing) != 0) result = kListingWriteFailed;
  }
  return result;
}

}  // namespace keldorin
