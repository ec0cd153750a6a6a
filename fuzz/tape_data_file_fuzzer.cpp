// The Tape Data File reader on arbitrary bytes. What it reads writes back
// byte for byte; a file it refuses leaves the catalogue as it was, and a
// Merge of a file it reads puts the file's tapes after those already there.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "catalogue/little_endian.h"
#include "catalogue_formats/tape_data_file.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string Written() {
  std::ostringstream out;
  NoProgress progress;
  fuzz::Check(WriteTapeData(out, progress), "the catalogue cannot be written");
  return out.str();
}

ReadResult Read(const std::string& bytes) {
  std::istringstream in(bytes);
  NoProgress progress;
  return ReadTapeData(in, progress);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // Open: into an empty catalogue.
  fuzz::EmptyCatalogue();
  const ReadResult opened = Read(bytes);
  if (opened.status == ReadStatus::kRead) {
    fuzz::Check(opened.tapesAdded == tapeCount, "the tapes added are not the tapes read");
    // No bytes at all are a new, empty catalogue, which saves as its count.
    const std::string written = Written();
    const std::string expected = bytes.empty() ? std::string(2, '\0') : bytes;
    if (written != expected) {
      const auto [at, ignored] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
      fuzz::Check(false, "what was read does not write back byte for byte: it differs from byte " +
                             std::to_string(at - written.begin()));
    }
  } else {
    fuzz::Check(opened.status == ReadStatus::kDamaged, "an empty catalogue has room for every tape");
    fuzz::Check(!opened.detail.empty(), "a damaged file is reported without a reason");
    fuzz::Check(tapeCount == 0 && tapeTable == nullptr, "a refused file left tapes behind");
  }

  // Merge: into a catalogue that holds a tape already.
  fuzz::CatalogueOfOneTape();
  const std::string before = testing_catalogue::CatalogueDigest();
  const std::string beforeBytes = Written();
  const ReadResult merged = Read(bytes);
  if (merged.status == ReadStatus::kRead) {
    fuzz::Check(opened.status == ReadStatus::kRead, "Merge read a file that Open refused");
    std::string expected = beforeBytes;
    if (!bytes.empty()) {
      PutU16(reinterpret_cast<unsigned char*>(expected.data()), static_cast<std::uint16_t>(1 + opened.tapesAdded));
      expected += bytes.substr(kTapeCountBytes);
    }
    fuzz::Check(Written() == expected, "a merged file's tapes are not the file's, after the tape there");
  } else {
    fuzz::Check(opened.status != ReadStatus::kRead || merged.status == ReadStatus::kTooManyTapes,
                "Merge refused as damaged a file that Open read");
    fuzz::Check(testing_catalogue::CatalogueDigest() == before, "a refused Merge changed the catalogue");
  }
  DeleteAllTapes();
  return 0;
}
