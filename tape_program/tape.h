// The tape: what the TAPE variable names. A directory is a tape whose archive
// files, in name order, are volumes 1, 2, 3 ...; a single archive is a tape of
// one volume.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct TapeVolume {
  std::string path;   // the archive file
  std::string name;   // its file name, the volume's title
  uint64_t size = 0;  // bytes on the disk
  std::time_t modified = 0;
};

struct Tape {
  std::string label;              // from the label file, else the tape's own name
  std::vector<TapeVolume> volumes;
  uint64_t bytesUsed = 0;         // the volumes' sizes on the disk
  uint64_t bytesAvailable = 0;    // free space where the tape lies
};

// The name of the file in a tape directory whose first line is the label.
inline constexpr const char* kLabelFileName = "LABEL.TXT";

// True for a file name that a volume may have: tar, cpio, zip or 7-zip,
// optionally compressed ("BACKUP.TAR.GZ", "week1.tgz", "old.cpio.xz").
bool IsArchiveName(const std::string& name);

// Reads the tape at `location`. On failure returns false and `error` says
// why in a sentence fit to show.
bool OpenTape(const std::string& location, Tape* tape, std::string* error);

// Makes text (UTF-8) fit to stand in a listing line: in code page 437, with
// "_" for what the code page lacks, for control and box characters, and for
// "#", which readers take for the volume number; at most `limit` characters.
std::string ListingText(const std::string& text, size_t limit);
