// Adding a tape to a catalogue database by reading it: a folder of archive
// files (the volumes, numbered as tape.exe numbers them), or a directory
// tree (a mounted disk or tape file system) as one volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_database/catalogue_database.h"

namespace catalogue_readers {

// Told how far a scan has come; called often, so it should be cheap.
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void Update(int64_t files, int64_t bytes, const std::string& volume) = 0;
};

struct TapeLabels {
  std::string label, barcode, location;
};

struct ScanResult {
  int tapeNumber = 0;  // of the new tape
  int64_t volumes = 0, entries = 0;
  // Volumes read only in part: each a line naming the volume and why. The
  // members before the damage are kept.
  std::vector<std::string> warnings;
};

// Adds one tape whose volumes are the archive files in `folder`. A locked
// volume that `password` does not open, or a folder without archives,
// adds nothing. One transaction: a failed or killed scan adds nothing.
bool ScanArchives(catalogue_database::Database& database, const std::string& folder, const TapeLabels& labels,
                  const std::string& password, ScanProgress* progress, ScanResult& result, std::string& error);

// Adds one tape of one volume: the tree under `root`, without following a
// link out of it (a link is an entry of kind link).
bool ScanTree(catalogue_database::Database& database, const std::string& root, const TapeLabels& labels,
              ScanProgress* progress, ScanResult& result, std::string& error);

}  // namespace catalogue_readers
