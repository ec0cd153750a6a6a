// Keldorin's command line: the Options record, its parsing, the usage text and
// the report of a result code on the screen.
#pragma once

#include <string>
#include <string_view>

#include "tape_listing_tool/result_codes.h"

namespace keldorin {

// Longest texts the command line keeps; a longer argument is cut to these.
inline constexpr std::size_t kMaxPath = 255;
inline constexpr std::size_t kMaxPassword = 8;
inline constexpr std::size_t kMaxDateFilter = 11;
inline constexpr std::size_t kMaxVolumeText = 4;

struct Options {
  std::string path = "\\*.*";
  std::string password;    // given with /L= or typed at the password prompt
  std::string dateFilter;  // the text after /D, its ":" included
  bool subdirs = true;
  std::string volumeText;  // the text after /V=
};

// The usage text, exactly as ShowUsage writes it.
extern const std::string_view kUsageText;

// Fills `options` from the arguments after the program's name. Returns
// kSuccess, kInvalidArgument after an invalid argument (message and usage
// shown), or kUsage for /H.
ResultCode ParseOptions(int argc, const char* const* argv, Options& options);

// Writes the usage text to the error stream.
void ShowUsage();

// Writes "Invalid Argument:  - " and `text`, then the usage text, which starts
// on the same screen line.
void InvalidArgument(std::string_view text);

// The screen text of a result code ("" when there is nothing to say).
std::string ResultMessage(ResultCode code);

// Writes the code's message to the error stream (the usage for kUsage).
void ReportResult(ResultCode code);

}  // namespace keldorin
