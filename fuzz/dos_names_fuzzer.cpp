// The DOS name maker on arbitrary member names of one directory (the input,
// split at "/", which no member name holds): every name it gives is a valid
// DOS name of at most 12 characters, unique in the directory; a name that is
// a DOS name already, upper-cased as code page 437 does, keeps it unless an
// earlier member took it; the same names come back on every run.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tape_program/code_page.h"
#include "tape_program/dos_names.h"

namespace {

std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = Cp437Upper(c);
  return upper;
}

// As tape.exe names a directory's entries: every claim first, then a tilde
// name for each entry whose claim failed.
std::vector<std::string> NameAll(const std::vector<std::string_view>& longNames) {
  ShortNamer namer;
  std::vector<std::string> names;
  for (std::string_view name : longNames) names.push_back(namer.Claim(name));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) names[i] = namer.Name(longNames[i]);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> longNames;
  while (true) {
    std::size_t slash = input.find('/');
    longNames.push_back(input.substr(0, slash));
    if (slash == std::string_view::npos) break;
    input.remove_prefix(slash + 1);
  }
  const std::vector<std::string> names = NameAll(longNames);
  fuzz::Check(names.size() == longNames.size(), "a name is missing");
  std::set<std::string> seen;
  std::set<std::string> fitting;  // upper-cased long names that are DOS names
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    fuzz::Check(!name.empty(), "an entry got no name");
    fuzz::Check(name.size() <= 12, "a name of more than 12 characters");
    fuzz::Check(IsDosName(name), "a name that is no DOS name");
    fuzz::Check(seen.insert(name).second, "two entries of the directory got the same name");
    const std::string upper = Upper(longNames[i]);
    if (IsDosName(upper) && fitting.insert(upper).second) {
      fuzz::Check(name == upper, "a DOS name was not kept");
    }
  }
  fuzz::Check(NameAll(longNames) == names, "the names differ from one run to the next");
  return 0;
}
