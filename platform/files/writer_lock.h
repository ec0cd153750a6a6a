// One writer at a time: a command that reads a file in order to write it back
// holds this lock from its read to its replace, so that no other such command
// reads the file in between and puts back what it read.
//
// The lock is flock(2) on a hidden file beside the target, ".NAME.lock",
// which is made once and never replaced or removed. The target itself cannot
// carry the lock: each save renames a new file over it, and a writer waiting
// on the old file would then go on with a file that is no longer the
// target. The lock file keeps its inode across every save, so a waiter gets
// the lock only once the holder has replaced the target and let go. flock
// rather than fcntl record locks, since it needs only read access to the lock
// file (a lock file made by another user serves every user of the folder) and
// a lock held through another descriptor of the same process still excludes
// (fcntl locks are the process's and go with any descriptor it closes).
#pragma once

#include <chrono>
#include <string>

class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Takes the lock of the writers of `path` (where its links lead), trying
  // for up to `wait` (zero: once, at once). False when another writer holds
  // it, `error` then saying who ("in use by zendril-cli (process 1234)"), or
  // when the lock file cannot be used, `error` saying why. Where no file can
  // be made in the folder (or there is no folder), no save can replace the
  // target either: the lock is then taken as held, without a file, and the
  // save says why it fails.
  bool Take(const std::string& path, std::chrono::milliseconds wait, std::string* error);
  void Release();

  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The lock file of the writers of the file `target` (links already followed).
std::string WriterLockPath(const std::string& target);
