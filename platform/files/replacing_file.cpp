// Replacing a file through a synced new file and a rename, or writing into
// a target that cannot be replaced.
#include "platform/files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string Reason(int code) { return std::strerror(code); }

bool SyncPath(const std::string& path, int flags, std::string* error) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason(errno);
    return false;
  }
  bool ok = ::fsync(fd) == 0;
  if (!ok) *error = Reason(errno);
  ::close(fd);
  return ok;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path, Others others) : path_(std::move(path)), others_(others) {}

ReplacingFile::~ReplacingFile() {
  if (open_) {
    out_.close();
    if (!inPlace_) std::remove(temporary_.c_str());
  }
  EndInPlace();
}

bool ReplacingFile::OpenInPlace(bool regular, std::string* error) {
  // A reader of a pipe that has gone makes a write fail with EPIPE rather
  // than end the program.
  if (!regular) {
    savedPipeAction_ = std::signal(SIGPIPE, SIG_IGN);
    pipeQuiet_ = true;
  }
  errno = 0;
  out_.open(target_, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out_) {
    *error = Reason(errno ? errno : EIO);
    EndInPlace();
    return false;
  }
  inPlace_ = true;
  regular_ = regular;
  open_ = true;
  return true;
}

void ReplacingFile::EndInPlace() {
  if (pipeQuiet_) std::signal(SIGPIPE, savedPipeAction_);
  pipeQuiet_ = false;
}

bool ReplacingFile::Open(std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path_, ec)) {
    *error = Reason(EISDIR);
    return false;
  }
  // Renaming over a link would put a file in its place and leave the file
  // it leads to as it was.
  target_ = path_;
  if (fs::is_symlink(path_, ec)) {
    const fs::path resolved = fs::canonical(path_, ec);
    if (!ec) target_ = resolved.string();
  }
  // Nor is a file the user may not write replaced, though its directory
  // would let a new file take its place.
  if (::faccessat(AT_FDCWD, target_.c_str(), F_OK, AT_EACCESS) == 0 &&
      ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    *error = Reason(errno);
    return false;
  }
  // A pipe, a device or a file with other names would be cut off from its
  // reader or its other names by a new file in its place.
  struct stat now;
  if (others_ == Others::kWrittenInPlace && ::stat(target_.c_str(), &now) == 0 &&
      (!S_ISREG(now.st_mode) || now.st_nlink > 1)) {
    return OpenInPlace(S_ISREG(now.st_mode), error);
  }
  fs::path target(target_);
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!fs::is_directory(dir, ec)) {
    *error = Reason(ENOENT);
    return false;
  }
  // A unique name in the same directory, so the rename cannot cross file systems.
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *error = Reason(errno);
    return false;
  }
  ::close(fd);
  temporary_ = pattern;
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    *error = Reason(errno ? errno : EIO);
    std::remove(temporary_.c_str());
    return false;
  }
  open_ = true;
  return true;
}

bool ReplacingFile::Commit(std::string* error) {
  if (!open_) {
    *error = Reason(EBADF);
    return false;
  }
  out_.flush();
  bool written = static_cast<bool>(out_);
  out_.close();
  if (inPlace_) {
    open_ = false;
    const int code = errno;
    EndInPlace();
    if (!written || out_.fail()) {
      *error = Reason(code ? code : EIO);
      return false;
    }
    return !regular_ || SyncPath(target_, O_RDONLY, error);
  }
  if (!written || out_.fail()) {
    *error = Reason(errno ? errno : EIO);
    std::remove(temporary_.c_str());
    open_ = false;
    return false;
  }
  if (!SyncPath(temporary_, O_RDONLY, error)) {
    std::remove(temporary_.c_str());
    open_ = false;
    return false;
  }
  // Keep the permissions of the file being replaced.
  struct stat old;
  if (::stat(target_.c_str(), &old) == 0) ::chmod(temporary_.c_str(), old.st_mode & 07777);
  else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary_.c_str(), 0666 & ~mask);
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = Reason(errno);
    std::remove(temporary_.c_str());
    open_ = false;
    return false;
  }
  open_ = false;
  std::filesystem::path dir = std::filesystem::path(target_).parent_path();
  std::string ignored;
  SyncPath(dir.empty() ? "." : dir.string(), O_RDONLY | O_DIRECTORY, &ignored);
  return true;
}
