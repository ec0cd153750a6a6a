// The listing import on arbitrary text. Read from memory and read from a file
// through a small window, the listing gives the same tape and the same
// answer; a listing it refuses leaves the catalogue as it was.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue_formats/listing_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Imported {
  ReadResult result;
  std::string catalogue;  // CatalogueDigest afterwards
};

Imported Import(ListingText& text) {
  fuzz::CatalogueOfOneTape();
  const std::string before = testing_catalogue::CatalogueDigest();
  Imported imported;
  NoProgress progress;
  imported.result = ImportListing(text, progress);
  imported.catalogue = testing_catalogue::CatalogueDigest();
  if (!imported.result.read()) {
    fuzz::Check(imported.catalogue == before, "a refused listing changed the catalogue");
  } else {
    fuzz::Check(tapeCount == 2, "a listing read is not one tape more");
  }
  return imported;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  ListingText inMemory(listing);
  const Imported fromMemory = Import(inMemory);
  const ReadStatus status = fromMemory.result.status;
  fuzz::Check(status == ReadStatus::kRead || status == ReadStatus::kNotAListing ||
                  status == ReadStatus::kTooManyVolumes || status == ReadStatus::kTooManyEntries ||
                  status == ReadStatus::kCutShort,
              "a listing in memory gave an answer the import does not give");

  // The window follows the input's size, so that runs try many of them,
  // down to a single byte, and the same input always gets the same one.
  std::FILE* file = fuzz::FileWith(listing);
  fuzz::Check(file != nullptr, "no file for the listing");
  ListingText inFile(file, 1 + size % 97);
  const Imported fromFile = Import(inFile);
  std::fclose(file);
  fuzz::Check(fromFile.result.status == status, "file and memory give different answers");
  fuzz::Check(fromFile.result.leftOut == fromMemory.result.leftOut, "file and memory leave out different entries");
  fuzz::Check(fromFile.catalogue == fromMemory.catalogue, "file and memory give different tapes");
  DeleteAllTapes();
  return 0;
}
