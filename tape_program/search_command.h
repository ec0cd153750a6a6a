// The SEARCH command line that keldorin gives tape.exe: the path pattern, the
// volume, subdirectories or not, the date filter and the password.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A calendar day, as the date filter names it.
struct Day {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const Day&, const Day&) = default;
};

struct SearchCommand {
  // The directory part of the path, one upper-case DOS name per level below
  // the root ("\DOS\UTIL\*.COM" gives DOS, UTIL).
  std::vector<std::string> directory;
  // The last part of the path, upper case: a wildcard name such as "*.COM",
  // or a plain name that may turn out to be a directory. Empty for "\".
  std::string name = "*.*";
  unsigned volume = 1;
  bool subdirs = true;
  std::optional<Day> since;  // only entries dated on or after this day
  // Never shown, logged or stored: it only opens the volume.
  std::string password;
};

// Parses a command tail such as `SEARCH \*.* /V=1 /P/S `. On failure returns
// nothing and `error` holds a short reason fit to show: it never repeats the
// password or the text around it.
std::optional<SearchCommand> ParseSearchCommand(std::string_view tail, std::string* error);

// Parses a date of the form MM-DD-YY or MM-DD-YYYY ("-" or "." between the
// parts). Two-digit years from 50 count as 19YY, below 50 as 20YY.
std::optional<Day> ParseDay(std::string_view text);
