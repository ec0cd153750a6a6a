// Reading one volume, an archive file, through libarchive: its members become
// a VolumeTree. Nothing is ever extracted; data is read only to prove that a
// password opens an encrypted volume.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// One member as the archive holds it, for a catalogue that keeps members as
// they are rather than as a tree of DOS names.
struct ArchiveMember {
  enum class Kind { kFile, kDirectory, kLink, kOther };
  std::string_view path;  // lasts until the next call
  Kind kind = Kind::kFile;
  int64_t size = 0;  // of a file; 0 for the other kinds
  bool hasDate = false;
  int64_t modified = 0;  // seconds since 1970, UTC
};

// Gives each member of the archive at `path` in turn, through the same
// readers as ReadArchiveVolume (a tar by its headers, the rest through
// libarchive). When the tar reader gives up part-way, `restart` is called
// and the members come again from the first. `format` gets the archive's
// kind. On kUnreadable the members before the damage have been given.
ReadOutcome ReadArchiveMembers(const std::string& path, const std::string& password,
                               const std::function<void(const ArchiveMember&)>& member,
                               const std::function<void()>& restart, std::string* format, std::string* detail);
