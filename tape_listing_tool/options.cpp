// Keldorin's command line, its usage text and its result messages.
#include "tape_listing_tool/options.h"

#include <cstdio>

#include "platform/dos/dos.h"

namespace keldorin {

// Turns the arguments into an Options record and result codes into screen text. ParseOptions takes
// the arguments from left to right, hands those that start with a slash to ParseSwitch and stops
// at the first that gives a code other than success. An invalid argument is reported on the spot,
// so ResultMessage has no text for its code, while /H writes nothing here and leaves the usage to
// ReportResult.
const std::string_view kUsageText =
    "OPTIONS:\n"
    "  /D:MM-DD-[YY]YY   Show only files that have this date or a later date\n"
    "  /L[=\"password\"]   Password to use for volume security (locking)\n"
    "  /[-]S             Include files in subdirectories\n"
    "  /V=xxx            Volume number xxx to read (All volumes if not specified)\n"
    "\n"
    "    NOTE:   The []'s surround optional text.  If a \"-\" is specified\n"
    "            the option is not used.\n"
    "\n"
    "USAGE:\n"
    "  KELDORIN [path] [options]\n";

namespace {

// substr clips the count to what is there, so a shorter text passes whole; with a limit of 4,
// "12345" becomes "1234".
std::string Cut(std::string_view text, std::size_t most) {
  return std::string(text.substr(0, most));
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text after the "=" of "/L=" or "/V=", cut to `most`; `rest` starts after
// the option letter. Without the "=" the argument is invalid.
ResultCode TakeAfterEquals(std::string_view rest, std::size_t most, std::string& field) {
  // "/L" alone leaves `rest` empty, so emptiness is tested before the first character is read.
  if (rest.empty() || rest[0] != '=') {
    InvalidArgument(rest);
    return kInvalidArgument;
  }
  // "/V=" with nothing after it stores an empty text, which RunVolumes takes as no volume given.
  field = Cut(rest.substr(1), most);
  return kSuccess;
}

// One "/..." argument; `arg` starts after the slash.
ResultCode ParseSwitch(std::string_view arg, Options& options) {
  // A lone "/" gets the letter '\0', which matches no case and so ends as an invalid argument.
  char letter = arg.empty() ? '\0' : Upper(arg[0]);
  std::string_view rest = arg.empty() ? arg : arg.substr(1);
  switch (letter) {
    case 'H':
      return kUsage;
    case 'S':
      options.subdirs = true;
      return kSuccess;
    case '-':
      // Only the option letter is converted: "/-s" is not "/-S".
      if (!rest.empty() && rest[0] == 'S') {
        options.subdirs = false;
        return kSuccess;
      }
      InvalidArgument(rest);
      return kInvalidArgument;
    case 'D':
      // The colon stays because BuildSearchCommand puts "/D" directly before this text:
      // "/D:01-31-1990" is kept as ":01-31-1990", exactly the 11 characters allowed.
      options.dateFilter = Cut(rest, kMaxDateFilter);
      return kSuccess;
    case 'L':
      return TakeAfterEquals(rest, kMaxPassword, options.password);
    case 'V':
      return TakeAfterEquals(rest, kMaxVolumeText, options.volumeText);
    default:
      InvalidArgument(arg);
      return kInvalidArgument;
  }
}

}  // namespace

ResultCode ParseOptions(int argc, const char* const* argv, Options& options) {
  // Starting from the defaults keeps anything the caller's record held out of the result.
  options = Options{};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    ResultCode result = kSuccess;
    if (arg.empty() || arg[0] != '/') {
      // A later path replaces an earlier one, as does a repeated option with its value.
      options.path = Cut(arg, kMaxPath);
    } else {
      result = ParseSwitch(arg.substr(1), options);
    }
    if (result != kSuccess) return result;
  }
  return kSuccess;
}

void ShowUsage() { dos::WriteError(kUsageText); }

void InvalidArgument(std::string_view text) {
  std::string message = "Invalid Argument: ";
  message += " - ";
  message += text;
  dos::WriteError(message);
  ShowUsage();
}

std::string ResultMessage(ResultCode code) {
  // Every code is named here, so that a new one cannot go without its text.
  switch (code) {
    case kSuccess:
    case kInvalidArgument:
    case kTapeFailed:
      return {};
    case kUsage:
      return std::string(kUsageText);
    case kScratchNotOpened:
      return "Failed to redirect stdout\n";
    case kOutOfMemory:
      return "Out of memory\n";
    case kPrematureEnd:
      return "Premature end of file\n";
    case kSeekFailed:
      return "Error positioning in intermediate file\n";
    case kUserAborted:
      return "User aborted\n";
    case kListingNotOpened:
      return "Failed to redirect STDOUT\n";
    case kTapeNotRun:
      return "Could not execute Tape.exe\n";
    case kTapeAbnormalEnd:
      return "Tape.exe ended abnormally\n";
    case kListingWriteFailed:
      return "Failed to write the listing\n";
    case kCommandTooLong:
      return "Command line for Tape.exe longer than 127 characters\n";
    case kLineTooLong:
      return "Line longer than 255 characters in intermediate file\n";
    case kNameTooLong:
      return "Directory name longer than 12 characters in intermediate file\n";
    case kTreeTooDeep:
      return "Directories deeper than 32 levels in intermediate file\n";
    case kTapeNoSuchVolume:  // told by its number, as any other would be
      break;
  }
  // The longest text fits: 15 characters before the number, 10 digits for a 32-bit value, 2 after
  // it and the terminator make 28.
  char text[40];
  std::snprintf(text, sizeof text, "Unknown error (%u)\n", static_cast<unsigned>(code));
  return text;
}

void ReportResult(ResultCode code) {
  std::string message = ResultMessage(code);
  if (!message.empty()) dos::WriteError(message);
}

}  // namespace keldorin
