// Names as DOS shows them: upper-case 8.3 names, the tilde names that stand
// in for long or unfit names, and DOS wildcard matching. Names are in code
// page 437 (Utf8ToCp437 first for a UTF-8 name), upper-cased as the code
// page does it (Cp437Upper).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when `name` is already a DOS name: one to eight characters, then
// optionally a dot and one to three characters, all of them upper-case
// letters (the code page's among them), digits or the punctuation DOS allows.
bool IsDosName(std::string_view name);

// What the tilde name of `longName` is made from: the stem of at most six
// characters and the extension of at most three, as "STEM.EXT" (or "STEM"
// without an extension). Of a DOS name it is its stem's first six characters
// and its extension.
std::string TildeKey(std::string_view longName);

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

  // The same two steps for a caller that keeps only DOS names and tilde
  // keys. ClaimDosName takes `dosName` (upper case, IsDosName) if it is not
  // yet taken. TildeNumber gives the number of the new tilde name for
  // `tildeKey` (TildeKey), taking that name, or 0 when none is left; the
  // name itself is TildeName(tildeKey, number).
  bool ClaimDosName(std::string_view dosName);
  unsigned TildeNumber(std::string_view tildeKey);
  static std::string TildeName(std::string_view tildeKey, unsigned number);
  // The same into `name` (room for 12 characters); returns its length.
  static size_t TildeName(std::string_view tildeKey, unsigned number, char* name);

  // Forgets every name, for the next directory.
  void Clear();

 private:
  // Open addressing over names of at most 12 characters, which a DOS name
  // and a tilde key always are; the table is kept for the next directory.
  struct Slot {
    char text[12];
    std::uint8_t length = 0xFF;  // 0xFF: free
    unsigned value = 0;
  };
  class NameTable {
   public:
    // The slot of `name`, made when new (`made` tells).
    Slot& Find(std::string_view name, bool* made);
    void Clear();

   private:
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> used_;  // slots in use, to clear just those
  };
  NameTable taken_;
  NameTable nextNumber_;  // per stem and extension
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
