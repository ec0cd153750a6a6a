// DOS names: the fit test, tilde names and wildcard matching.
#include "tape_program/dos_names.h"

#include <cstring>

namespace {

bool IsDosCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters of `text` as they may stand in a tilde name: blanks and
// dots vanish, each character DOS does not allow becomes "_" (one "_" for
// the several bytes of one UTF-8 character), at most `limit` of them.
std::string Squeeze(std::string_view text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80 && byte < 0xC0) continue;  // a continuation byte
    char c = Upper(text[i]);
    if (c == ' ' || c == '.') continue;
    out += IsDosCharacter(c) ? c : '_';
  }
  return out;
}

}  // namespace

bool IsDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  for (char c : stem) {
    if (!IsDosCharacter(c)) return false;
  }
  for (char c : extension) {
    if (!IsDosCharacter(c)) return false;
  }
  return true;
}

std::string ShortNamer::Claim(std::string_view longName) {
  std::string upper(longName);
  for (char& c : upper) c = Upper(c);
  if (!IsDosName(upper) || !taken_.insert(upper).second) return std::string();
  return upper;
}

std::string ShortNamer::Name(std::string_view longName) {
  // A leading dot marks a hidden name, not an extension.
  size_t first = longName.find_first_not_of('.');
  std::string_view rest = first == std::string_view::npos ? std::string_view() : longName.substr(first);
  size_t dot = rest.rfind('.');
  std::string stem = Squeeze(rest.substr(0, dot), 6);
  std::string extension = dot == std::string_view::npos ? std::string() : Squeeze(rest.substr(dot + 1), 3);
  if (stem.empty()) stem = "_";
  std::string key = stem + '.' + extension;
  unsigned& number = nextNumber_[key];
  if (number == 0) number = 1;
  for (; number <= 9999999; ++number) {
    std::string tail = "~" + std::to_string(number);
    std::string name = stem.substr(0, 8 - tail.size()) + tail;
    if (!extension.empty()) name += "." + extension;
    if (taken_.insert(name).second) {
      ++number;
      return name;
    }
  }
  return std::string();
}

DosPattern::DosPattern(std::string_view pattern) {
  std::memset(places_, ' ', sizeof places_);
  if (pattern == "*" || pattern.empty()) pattern = "*.*";
  size_t dot = pattern.find('.');
  auto fill = [this](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) places_[start + j] = '?';
        return;
      }
      places_[start + i] = Upper(part[i]);
    }
  };
  fill(pattern.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(pattern.substr(dot + 1), 8, 3);
}

bool DosPattern::Matches(std::string_view dosName) const {
  char name[11];
  std::memset(name, ' ', sizeof name);
  size_t dot = dosName.find('.');
  std::string_view stem = dosName.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  if (stem.size() > 8 || extension.size() > 3) return false;
  stem.copy(name, stem.size());
  extension.copy(name + 8, extension.size());
  for (size_t i = 0; i < sizeof name; ++i) {
    if (places_[i] != '?' && places_[i] != Upper(name[i])) return false;
  }
  return true;
}
