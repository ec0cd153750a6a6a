// Helpers of the fuzzing harnesses: a check that stops the run with its
// reason (libFuzzer then keeps the input), the catalogue set to a known
// state, and anonymous files that hold an input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/tables.h"
#include "catalogue/tests/catalogue_builder.h"
#include "testing/files.h"

namespace fuzz {

// A property that failed: says which and aborts, so that both libFuzzer and
// the replay of kept inputs report the input as a failure.
inline void Check(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

// An empty catalogue, or one of a single small tape: the catalogue the
// Merge and the imports add to.
inline void EmptyCatalogue() { DeleteAllTapes(); }
inline void CatalogueOfOneTape() {
  using testing_catalogue::Entry;
  DeleteAllTapes();
  testing_catalogue::AddTape(
      "WEEKLY", "kept as it is",
      {{"Full backup", 4096,
        {Entry("DOS", 1, true, 0, 1, 10, 91, 9, 15, true), Entry("FORMAT.COM", 2, false, 217, 4, 9, 91, 5, 0)},
        1}},
      1024, 512);
}

// Anonymous files that hold an input, and what a file holds.
using test_support::Contents;
using test_support::FileWith;

}  // namespace fuzz
