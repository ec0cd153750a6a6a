// Helpers of Keldorin's tests: tape.exe output lines and scratch files.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "listing_format/listing_format.h"
#include "testing/files.h"

namespace keldorin::test {

inline std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

inline std::string RightAligned(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
  return out;
}

// A tape.exe file entry: name 0-11, size 15-25, date and time 28-48, path 49.
inline std::string FileEntry(std::string_view name, std::string_view size, std::string_view path,
                             std::string_view date = "04-09-1991  05:00 AM ") {
  return Padded(name, 15) + RightAligned(size, 11) + "  " + Padded(date, 21) + std::string(path);
}

// A tape.exe directory entry: "<DIR>" at columns 19-23.
inline std::string DirEntry(std::string_view name, std::string_view path,
                            std::string_view date = "01-10-1991  09:15 AM ") {
  return Padded(name, 15) + "    <DIR>  " + "  " + Padded(date, 21) + std::string(path);
}

inline constexpr std::string_view kHeader =
    "Volume #  1    Volume label: WEEKLY            Volume size: 512\r\n"
    "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
    "Volume title: Full backup\r\n";
inline constexpr std::string_view kTrailer =
    "\r\n"
    "   12 files found\r\n"
    "Bytes available: 1,024\r\n"
    "Bytes used: 512\r\n";

// tape.exe output for one volume: the header, the entries, the trailer.
inline std::string VolumeOutput(std::initializer_list<std::string> entries,
                                std::string_view trailer = kTrailer) {
  std::string text = "SEARCH of \\*.*\r\n" + std::string(kHeader);
  for (const std::string& e : entries) text += e + "\r\n";
  return text + std::string(trailer);
}

// tape.exe's output for volume `n` of a small tape, and the part of the
// listing (CR LF) that Keldorin makes of it.
inline std::string VolumeOutput(unsigned n) {
  return "Searching tape\r\n"
         "Volume #  " + std::to_string(n) + "    Volume label: WEEKLY            Volume size: 512\r\n"
         "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
         "Volume title: Backup " + std::to_string(n) + "\r\n" +
         FileEntry("README.TXT", "100", "\\") + "\r\n" + DirEntry("DOS", "\\") + "\r\n" +
         FileEntry("EDIT.COM", "2,000", "\\DOS\\") + "\r\n" +
         "\r\n"
         "Bytes available: 1,024\r\n"
         "Bytes used: 512\r\n";
}

inline std::string ListedVolume(unsigned n) {
  return "Volume #  " + std::to_string(n) + "    Volume label: WEEKLY            Volume size: 512\r\n"
         "Created on 01-15-1991 at 12:34:56   Ver: 2.0\r\n"
         "Volume title: Backup " + std::to_string(n) + "\r\n" +
         Padded("\\", 44) + "\r\n" +
         Padded(" \xC3\xC4\xC4README.TXT", 44) + "04-09-1991  05:00 AM         100\r\n" +
         Padded(" \xC0\xC4\xC4" "DOS", 44) + "01-10-1991  09:15 AM \r\n" +
         Padded("     \xC0\xC4\xC4" "EDIT.COM", 44) + "04-09-1991  05:00 AM       2,000\r\n" +
         "\r\n"
         "Bytes available: 1,024\r\n"
         "Bytes used: 512\r\n";
}

// The banner as the listing holds it.
inline std::string ListedBanner() {
  std::string banner;
  for (int i = 0; i < listing::kBannerLineCount; ++i) {
    banner += std::string(listing::BannerText(i)) + "\r\n";
  }
  return banner;
}

using test_support::Contents;
using test_support::FileWith;

}  // namespace keldorin::test
