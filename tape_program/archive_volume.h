// Reading one volume, an archive file, through libarchive: its members become
// a VolumeTree. Nothing is ever extracted; data is read only to prove that a
// password opens an encrypted volume.
#pragma once

#include <string>

#include "tape_program/volume_tree.h"

enum class ReadOutcome {
  kRead,        // the tree holds every member
  kLocked,      // encrypted, and no password or one that does not open it
  kUnreadable,  // not an archive we read, or damaged; `detail` says why
};

struct ArchiveVolume {
  VolumeTree tree;
  // The archive's kind as a short text ("TAR.GZ", "ZIP", "7Z"), at most 12
  // characters.
  std::string format;
};

// Reads the archive at `path`. `password` may be empty. On kUnreadable
// `detail` holds libarchive's reason, which never contains the password.
ReadOutcome ReadArchiveVolume(const std::string& path, const std::string& password, ArchiveVolume* volume,
                              std::string* detail);
