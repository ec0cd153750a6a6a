// Names as DOS shows them: upper-case 8.3 names, the tilde names that stand
// in for long or unfit names, and DOS wildcard matching.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// True when `name` is already a DOS name: one to eight characters, then
// optionally a dot and one to three characters, all of them upper-case
// letters, digits or the punctuation DOS allows.
bool IsDosName(std::string_view name);

// Gives the entries of one directory their DOS names, in the order the
// caller offers them. Call Claim for every entry first, then Name for those
// whose Claim failed: names that already fit keep them whatever the order of
// the others, so the result is the same on every run.
class ShortNamer {
 public:
  // Takes the upper-case form of `longName` if it is a DOS name not yet
  // taken in the directory; returns it, or an empty text when it cannot.
  std::string Claim(std::string_view longName);

  // A new tilde name made from `longName` ("Long File.txt" -> LONGFI~1.TXT),
  // unique in the directory. Returns an empty text only when the directory
  // has used every number for that stem.
  std::string Name(std::string_view longName);

 private:
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, unsigned> nextNumber_;  // per stem and extension
};

// A DOS wildcard name, such as "*.*" or "FORMAT.C?M", matched the way DOS
// matches directory entries: the name and the extension are compared in
// their 8 and 3 places, "?" takes any character there (or none), "*" takes
// the rest of its part. "*" alone takes every name.
class DosPattern {
 public:
  explicit DosPattern(std::string_view pattern);
  bool Matches(std::string_view dosName) const;

 private:
  char places_[11];
};
