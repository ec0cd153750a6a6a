// The writers' lock: flock on a lock file beside the target; the holder
// found in the system's table of locks.
#include "platform/files/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files/replacing_file.h"

namespace {

constexpr std::chrono::milliseconds kRetry{20};

// The process holding a flock on the file of `status`, from /proc/locks;
// 0 when none is found.
long HolderOf(const struct stat& status) {
  std::ifstream locks("/proc/locks");
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
    std::istringstream words(line);
    std::string number, kind, advisory, mode, where;
    long pid = 0;
    if (!(words >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(words >> advisory >> mode >> pid >> where)) continue;
    if (where == device) return pid;
  }
  return 0;
}

// "zendril-cli (process 1234)", or "another program" when it is not known.
std::string Named(long pid) {
  if (pid <= 0) return "another program";
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return (name.empty() ? "process " + std::to_string(pid) : name + " (process " + std::to_string(pid) + ")");
}

}  // namespace

std::string WriterLockPath(const std::string& target) {
  const std::filesystem::path at(target);
  return (at.parent_path() / (std::string(".").append(at.filename().string()) + ".lock")).string();
}

bool WriterLock::Take(const std::string& path, std::chrono::milliseconds wait, std::string* error) {
  Release();
  std::string target, refused;
  if (const int code = SaveTarget(path, &target, &refused)) {
    *error = refused.empty() ? std::strerror(code) : RefusedLinkReason(refused);
    return false;
  }
  // A directory is no file to save: the save says so.
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    held_ = true;
    return true;
  }
  const std::string lockPath = WriterLockPath(target);
  // Not through a link, and never waiting on a pipe planted in its place.
  fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int code = errno;
    // A lock file there that this user may not open is no folder without
    // one: left alone, it would let writers in side by side.
    struct stat there {};
    const bool exists = ::lstat(lockPath.c_str(), &there) == 0;
    if (!exists && (code == EACCES || code == EPERM || code == EROFS || code == ENOENT || code == ENOTDIR)) {
      held_ = true;
      return true;
    }
    *error = "cannot open its lock file " + lockPath + ": " + std::strerror(code);
    return false;
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = "its lock file " + lockPath + " is no regular file";
    Release();
    return false;
  }
  // Readable to all whatever the umask, so that every user of the folder
  // can take it: it holds nothing.
  if (status.st_uid == ::geteuid() && (status.st_mode & 0444) != 0444) (void)::fchmod(fd_, 0644);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code == EINTR) continue;
    if (code != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      *error = code == EWOULDBLOCK ? "in use by " + Named(HolderOf(status)) : std::strerror(code);
      Release();
      return false;
    }
    std::this_thread::sleep_for(kRetry);
  }
  held_ = true;
  return true;
}

void WriterLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor lets go of the lock
  fd_ = -1;
  held_ = false;
}
