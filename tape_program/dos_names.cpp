// DOS names: the fit test, tilde names and wildcard matching.
#include "tape_program/dos_names.h"

#include "tape_program/code_page.h"

#include <algorithm>
#include <cstring>

namespace {

// Upper-case letters (a code page letter without a capital counts as one),
// digits and the punctuation DOS allows.
bool IsDosCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (static_cast<unsigned char>(c) >= 0x80) return IsCp437Letter(c) && Cp437Upper(c) == c;
  // The test for '\0' comes first because strchr also finds the terminator of its string.
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char Upper(char c) { return Cp437Upper(c); }

// The characters of `text` as they may stand in a tilde name: blanks and
// dots vanish, each character DOS does not allow becomes "_", at most
// `limit` of them.
std::string Squeeze(std::string_view text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    // Capitals come before the test: "a" stays a letter, where IsDosCharacter alone would turn it
    // into "_".
    char c = Upper(text[i]);
    if (c == ' ' || c == '.') continue;
    out += IsDosCharacter(c) ? c : '_';
  }
  return out;
}

}  // namespace

bool IsDosName(std::string_view name) {
  // The split is at the first dot, so a second one falls into the extension and fails the
  // character test there: "A.B.C" is refused.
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

// The last dot splits the name here, unlike in IsDosName: "my report.final.html" gives
// "MYREPO.HTM". A name with nothing usable before its extension gets the stem "_".
std::string TildeKey(std::string_view longName) {
  // A leading dot marks a hidden name, not an extension.
  size_t first = longName.find_first_not_of('.');
  std::string_view rest = first == std::string_view::npos ? std::string_view() : longName.substr(first);
  size_t dot = rest.rfind('.');
  std::string key = Squeeze(rest.substr(0, dot), 6);
  if (key.empty()) key.push_back('_');
  if (dot != std::string_view::npos) {
    std::string extension = Squeeze(rest.substr(dot + 1), 3);
    if (!extension.empty()) {
      key += '.';
      key += extension;
    }
  }
  return key;
}

std::string ShortNamer::Claim(std::string_view longName) {
  std::string upper(longName);
  for (char& c : upper) c = Upper(c);
  // The fit is tested first, as ClaimDosName enters the name in the table. An empty result means
  // either no DOS name or one already taken, whatever its case.
  if (!IsDosName(upper) || !ClaimDosName(upper)) return std::string();
  return upper;
}

std::string ShortNamer::Name(std::string_view longName) {
  std::string key = TildeKey(longName);
  unsigned number = TildeNumber(key);
  return number == 0 ? std::string() : TildeName(key, number);
}

bool ShortNamer::ClaimDosName(std::string_view dosName) {
  // Find copies the name into the slot without a bound of its own, so the length is checked here.
  if (dosName.size() > sizeof(Slot::text)) return false;  // never a DOS name
  bool made = false;
  taken_.Find(dosName, &made);
  return made;
}

unsigned ShortNamer::TildeNumber(std::string_view tildeKey) {
  bool made = false;
  // The reference points into nextNumber_; the claims below can grow only taken_, so it stays
  // valid through the loop.
  unsigned& number = nextNumber_.Find(tildeKey, &made).value;
  if (number == 0) number = 1;
  char name[12];
  for (; number <= 9999999; ++number) {
    // The slot keeps the number after the one returned, so the next file with this key starts
    // there. Numbers whose names are already claimed are stepped over.
    if (ClaimDosName(std::string_view(name, TildeName(tildeKey, number, name)))) return number++;
  }
  return 0;
}

std::string ShortNamer::TildeName(std::string_view tildeKey, unsigned number) {
  char name[12];
  return std::string(name, TildeName(tildeKey, number, name));
}

size_t ShortNamer::TildeName(std::string_view tildeKey, unsigned number, char* name) {
  // "~" and the number's digits, which push the stem's end back.
  char tail[8];
  // Filled from the end backwards: 12 puts "~12" in the last three places, and `digits` then
  // counts the tilde too.
  size_t tailLength = sizeof tail;
  do {
    tail[--tailLength] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 && tailLength > 1);
  tail[--tailLength] = '~';
  const size_t digits = sizeof tail - tailLength;
  size_t dot = tildeKey.find('.');
  // For "MYREPO.HTM" and 12 the stem keeps 8 - 3 = 5 characters, giving "MYREP~12.HTM". Without a
  // dot, min picks the second bound.
  std::string_view stem = tildeKey.substr(0, std::min(dot, 8 - digits));
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : tildeKey.substr(dot);
  // A key's extension is a dot and at most three characters.
  size_t n = stem.copy(name, stem.size());
  std::memcpy(name + n, tail + tailLength, digits);
  n += digits;
  return n + extension.copy(name + n, std::min(extension.size(), size_t{12} - n));
}

void ShortNamer::Clear() {
  taken_.Clear();
  nextNumber_.Clear();
}

// Open addressing with linear probing. A returned slot may move at the next Find on the same
// table, since growth comes before the lookup.
ShortNamer::Slot& ShortNamer::NameTable::Find(std::string_view name, bool* made) {
  // At most half the slots are in use, so the probe below must meet a free one. With 64 slots and
  // 32 names, the next call grows the table.
  if ((used_.size() + 1) * 2 > slots_.size()) {
    // Grow: the names in use move to a table twice the size.
    std::vector<Slot> old;
    old.swap(slots_);
    // The size stays a power of two, which the mask below relies on.
    slots_.resize(old.empty() ? 64 : old.size() * 2);
    std::vector<std::uint32_t> oldUsed;
    oldUsed.swap(used_);
    for (std::uint32_t at : oldUsed) {
      const Slot& slot = old[at];
      bool fresh = false;
      // The whole slot is copied, so its value survives the move.
      Find(std::string_view(slot.text, slot.length), &fresh) = slot;
    }
  }
  // FNV-1a over the name.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  size_t mask = slots_.size() - 1;
  for (size_t at = (h ^ (h >> 32)) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    // Length 0xFF marks a free slot; names are far shorter.
    if (slot.length == 0xFF) {
      name.copy(slot.text, name.size());
      slot.length = static_cast<std::uint8_t>(name.size());
      slot.value = 0;
      used_.push_back(static_cast<std::uint32_t>(at));
      *made = true;
      return slot;
    }
    if (std::string_view(slot.text, slot.length) == name) {
      *made = false;
      return slot;
    }
  }
}

// Only the slots in use are visited, and the table keeps its size for the next names. Old text and
// values are overwritten when a slot is taken again.
void ShortNamer::NameTable::Clear() {
  for (std::uint32_t at : used_) slots_[at].length = 0xFF;
  used_.clear();
}

DosPattern::DosPattern(std::string_view pattern) {
  std::memset(places_, ' ', sizeof places_);
  if (pattern == "*" || pattern.empty()) pattern = "*.*";
  size_t dot = pattern.find('.');
  auto fill = [this](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        // Whatever follows a star in the same part is ignored, so "*X.TXT" equals "*.TXT".
        for (size_t j = i; j < width; ++j) places_[start + j] = '?';
        return;
      }
      places_[start + i] = Upper(part[i]);
    }
  };
  fill(pattern.substr(0, dot), 0, 8);
  // Without a dot the extension places stay blank, so "README" matches only a name with no
  // extension.
  if (dot != std::string_view::npos) fill(pattern.substr(dot + 1), 8, 3);
}

bool DosPattern::Matches(std::string_view dosName) const {
  char name[11];
  std::memset(name, ' ', sizeof name);
  size_t dot = dosName.find('.');
  std::string_view stem = dosName.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  // This also keeps the copies below within the 11 bytes.
  if (stem.size() > 8 || extension.size() > 3) return false;
  stem.copy(name, stem.size());
  extension.copy(name + 8, extension.size());
  for (size_t i = 0; i < sizeof name; ++i) {
    // A "?" accepts the padding too, so "AB*" matches "AB".
    if (places_[i] != '?' && places_[i] != Upper(name[i])) return false;
  }
  return true;
}
