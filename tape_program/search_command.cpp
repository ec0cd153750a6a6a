// Parsing of the SEARCH command line.
#include "tape_program/search_command.h"

#include <cctype>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The cast matters: toupper is undefined for the negative values a plain char can have.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// Reads a run of digits as a number; false when there is none or it is too big.
bool ReadNumber(std::string_view text, size_t* pos, unsigned long* value) {
  size_t start = *pos;
  unsigned long v = 0;
  while (*pos < text.size() && std::isdigit(static_cast<unsigned char>(text[*pos]))) {
    v = v * 10 + static_cast<unsigned long>(text[*pos] - '0');
    // Checked after each digit, so the value cannot overflow however long the run is. Leading
    // zeros are accepted.
    if (v > 99999) return false;
    ++*pos;
  }
  *value = v;
  return *pos > start;
}

// Splits the path into its directory levels and its last part.
bool SplitPath(std::string_view path, SearchCommand* command, std::string* error) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    path.remove_prefix(2);  // a drive letter says nothing about a tape
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // The "<=" lets a trailing backslash give an empty last part: "\DOS\" splits into "", "DOS" and
  // "". An empty path still gives one part, so parts.back() below is valid.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(UpperText(path.substr(start, end - start)));
    start = end + 1;
  }
  std::string last = parts.back();
  parts.pop_back();
  command->directory.clear();
  for (const std::string& part : parts) {
    // Drops the empty part before a leading backslash, and those between doubled ones, so a path
    // counts from the root with or without its first backslash.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Going up from the root stays at the root: "\..\DOS" gives just DOS.
      if (!command->directory.empty()) command->directory.pop_back();
      continue;
    }
    if (HasWildcard(part)) {
      *error = "Wildcards stand only in the last part of the path";
      return false;
    }
    command->directory.push_back(part);
  }
  if (last == "." || last == "..") {
    // A final ".." names a directory, not an entry: "\DOS\UTIL\.." leaves DOS as the directory,
    // and the name becomes "*.*".
    if (last == ".." && !command->directory.empty()) command->directory.pop_back();
    last.clear();
  }
  command->name = last.empty() ? "*.*" : last;
  return true;
}

}  // namespace

std::optional<Day> ParseDay(std::string_view text) {
  size_t pos = 0;
  unsigned long month = 0, day = 0, year = 0;
  auto separator = [&]() {
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '.')) {
      ++pos;
      return true;
    }
    return false;
  };
  // The tests run left to right and each moves `pos`, so their order is the order of the date's
  // parts. The two separators need not be the same.
  if (!ReadNumber(text, &pos, &month) || !separator()) return std::nullopt;
  if (!ReadNumber(text, &pos, &day) || !separator()) return std::nullopt;
  size_t yearStart = pos;
  if (!ReadNumber(text, &pos, &year) || pos != text.size()) return std::nullopt;
  size_t yearDigits = pos - yearStart;
  // Goes by the digits typed, not by the value: "95" becomes 1995 and "07" becomes 2007, while
  // "0095" stays the year 95.
  if (yearDigits == 2) {
    year += year >= 50 ? 1900 : 2000;
  } else if (yearDigits != 4) {
    return std::nullopt;
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it serves as an index. February has 29 days in the table; the leap
  // year test below settles that day.
  if (month < 1 || month > 12 || day < 1 || static_cast<int>(day) > kDays[month - 1]) {
    return std::nullopt;
  }
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2000 is a leap year by the rule of 400, while 1900 is not, so 02-29-1900 is refused.
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  return Day{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

std::optional<SearchCommand> ParseSearchCommand(std::string_view tail, std::string* error) {
  SearchCommand command;
  size_t pos = 0;
  auto skipBlanks = [&]() {
    while (pos < tail.size() && IsBlank(tail[pos])) ++pos;
  };
  // A switch ends at a blank, at the next switch or at the end of the line.
  auto atSwitchEnd = [&]() { return pos >= tail.size() || IsBlank(tail[pos]) || tail[pos] == '/'; };

  skipBlanks();
  // The word may end at a slash too, so "SEARCH/S" is accepted.
  size_t wordEnd = pos;
  while (wordEnd < tail.size() && !IsBlank(tail[wordEnd]) && tail[wordEnd] != '/') ++wordEnd;
  if (UpperText(tail.substr(pos, wordEnd - pos)) != "SEARCH") {
    *error = "The command must be SEARCH";
    return std::nullopt;
  }
  pos = wordEnd;

  bool havePath = false;
  // Takes the path and the switches in any order. Of repeated switches the last one counts
  // ("/S/-S" turns subdirectories off), but a second path is an error. With no path the defaults
  // stand: "*.*" in the root.
  while (true) {
    skipBlanks();
    if (pos >= tail.size()) break;
    if (tail[pos] != '/') {
      size_t end = pos;
      while (end < tail.size() && !IsBlank(tail[end]) && tail[end] != '/') ++end;
      if (havePath) {
        *error = "Only one path may be given";
        return std::nullopt;
      }
      if (!SplitPath(tail.substr(pos, end - pos), &command, error)) return std::nullopt;
      havePath = true;
      pos = end;
      continue;
    }
    ++pos;
    // A slash at the very end gives a zero letter, which falls to the default case and returns
    // before `pos`, by then past the end, is used again.
    char letter = pos < tail.size() ? Upper(tail[pos]) : '\0';
    ++pos;
    switch (letter) {
      case 'P':  // pausing makes no sense for a listing that goes to a file
        break;
      case 'S':
        command.subdirs = true;
        break;
      case '-':
        if (pos >= tail.size() || Upper(tail[pos]) != 'S') {
          *error = "Only /-S may follow /-";
          return std::nullopt;
        }
        ++pos;
        command.subdirs = false;
        break;
      case 'V': {
        unsigned long volume = 0;
        if (pos >= tail.size() || tail[pos] != '=') {
          *error = "/V needs = and a volume number";
          return std::nullopt;
        }
        ++pos;
        if (!ReadNumber(tail, &pos, &volume) || volume < 1 || volume > 65535) {
          *error = "/V needs a volume number from 1 to 65535";
          return std::nullopt;
        }
        command.volume = static_cast<unsigned>(volume);
        break;
      }
      case 'D': {
        // The separator is optional: "/D01-02-95" and "/D:01-02-95" mean the same.
        if (pos < tail.size() && (tail[pos] == ':' || tail[pos] == '=')) ++pos;
        size_t end = pos;
        while (end < tail.size() && !IsBlank(tail[end]) && tail[end] != '/') ++end;
        command.since = ParseDay(tail.substr(pos, end - pos));
        if (!command.since) {
          *error = "/D needs a date MM-DD-YY or MM-DD-YYYY";
          return std::nullopt;
        }
        pos = end;
        break;
      }
      case 'L': {
        if (pos >= tail.size() || tail[pos] != '=') {
          *error = "/L needs = and a password";
          return std::nullopt;
        }
        ++pos;
        size_t end;
        if (pos < tail.size() && tail[pos] == '"') {
          ++pos;
          // A quoted password may hold blanks and slashes, but no quote: the next one ends it.
          end = tail.find('"', pos);
          if (end == std::string_view::npos) {
            *error = "The password of /L lacks its closing quote";
            return std::nullopt;
          }
          command.password = std::string(tail.substr(pos, end - pos));
          pos = end + 1;
        } else {
          // Unlike the other words, this one does not stop at a slash, which may belong to the
          // password: "/L=a/b" gives "a/b". A switch after it therefore needs a blank in front.
          end = pos;
          while (end < tail.size() && !IsBlank(tail[end])) ++end;
          command.password = std::string(tail.substr(pos, end - pos));
          pos = end;
        }
        break;
      }
      default:
        *error = "Unknown switch";
        // Names the character just when it is a letter or digit, which keeps control characters
        // out of the message.
        if (std::isalnum(static_cast<unsigned char>(letter))) *error += std::string(" /") + letter;
        return std::nullopt;
    }
    // Refuses "/SX" and text right after a closing quote, but lets "/S/P" through.
    if (!atSwitchEnd()) {
      *error = "A switch has characters after it";
      return std::nullopt;
    }
  }
  return command;
}
