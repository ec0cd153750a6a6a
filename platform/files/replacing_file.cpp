// Replacing a file through a synced file of no name, linked and renamed over
// it, or writing into a target that cannot be replaced.
#include "platform/files/replacing_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferBytes = 1 << 18;
constexpr std::size_t kRandomLetters = 6;
constexpr std::string_view kNewMark = ".new-";
constexpr int kLinkHops = 40;  // as many as the system follows in a path

std::string Reason(int code) { return std::strerror(code); }

// Whether the system's rule for links in shared folders (fs.protected_symlinks)
// lets this user follow the link at `link`: the link is the user's, or the
// folder holding it is not open to every user's writing, or the link's owner
// owns that folder. Sticky or not: in a folder anyone may write, anyone could
// have planted it.
bool MayFollow(const fs::path& link) {
  struct stat linkStatus {}, folderStatus {};
  const fs::path folder = link.parent_path().empty() ? fs::path(".") : link.parent_path();
  if (::lstat(link.c_str(), &linkStatus) != 0 || ::stat(folder.c_str(), &folderStatus) != 0) return false;
  return linkStatus.st_uid == ::geteuid() || (folderStatus.st_mode & S_IWOTH) == 0 ||
         linkStatus.st_uid == folderStatus.st_uid;
}

// The file a chain of symbolic links leads to, whether it exists or not; a
// link that may not be followed stops it with EACCES, named in `refused`.
int FollowLinks(const std::string& path, std::string* target, std::string* refused) {
  fs::path at = path;
  for (int hops = 0;; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(at, ec)) break;
    if (hops == kLinkHops) return ELOOP;
    if (!MayFollow(at)) {
      *refused = at.string();
      return EACCES;
    }
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) return ec.value();
    // Not normalised: ".." in a link's text counts from where the link
    // really lies, as the system reads it.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  *target = at.string();
  return 0;
}

}  // namespace

int SaveTarget(const std::string& path, std::string* target, std::string* refused) {
  return FollowLinks(path, target, refused);
}

std::string RefusedLinkReason(const std::string& link) {
  return "the symbolic link " + link + " is another user's, in a folder open to all: it is not followed";
}

namespace {

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string letters(kRandomLetters, ' ');
  for (char& c : letters) c = kLetters[pick(random)];
  return letters;
}

// File systems without files of no name answer one of these.
bool NoUnnamedFiles(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

}  // namespace

void ReplacingFile::Buffer::Attach(int fd) {
  fd_ = fd;
  error_ = 0;
  space_.resize(kBufferBytes);
  setp(space_.data(), space_.data() + space_.size());
}

bool ReplacingFile::Buffer::WriteAll(const char* s, std::size_t n) {
  if (error_ != 0) return false;
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  while (n > 0) {
    const ssize_t done = ::write(fd_, s, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error_ = done < 0 ? errno : EIO;
      errno = error_;  // what the writer's caller reads once the stream has failed
      return false;
    }
    s += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool ReplacingFile::Buffer::CopyFrom(int from, std::uint64_t at, std::uint64_t length) {
  if (!Drain()) return false;
  off_t offset = static_cast<off_t>(at);
  while (length > 0) {
    const std::uint64_t most = std::min<std::uint64_t>(length, std::uint64_t{1} << 30);
    const ssize_t done = ::sendfile(fd_, from, &offset, static_cast<std::size_t>(most));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EINVAL || errno == ENOSYS)) break;  // no copy between these two: by hand
    if (done <= 0) {
      error_ = done < 0 ? errno : EIO;
      errno = error_;
      return false;
    }
    length -= static_cast<std::uint64_t>(done);
  }
  std::vector<char> piece(std::min<std::uint64_t>(length, std::uint64_t{1} << 20));
  while (length > 0) {
    const ssize_t got = ::pread(from, piece.data(), std::min<std::uint64_t>(length, piece.size()), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = got < 0 ? errno : EIO;
      errno = error_;
      return false;
    }
    if (!WriteAll(piece.data(), static_cast<std::size_t>(got))) return false;
    offset += got;
    length -= static_cast<std::uint64_t>(got);
  }
  return true;
}

bool ReplacingFile::Buffer::Drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  setp(space_.data(), space_.data() + space_.size());
  return n == 0 || WriteAll(space_.data(), n);
}

ReplacingFile::Buffer::int_type ReplacingFile::Buffer::overflow(int_type ch) {
  if (!Drain() || space_.empty()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize ReplacingFile::Buffer::xsputn(const char* s, std::streamsize n) {
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  if (!Drain()) return 0;
  // A piece as large as the buffer goes straight to the file.
  if (size >= space_.size()) return WriteAll(s, size) ? n : 0;
  std::memcpy(pptr(), s, size);
  pbump(static_cast<int>(size));
  return n;
}

int ReplacingFile::Buffer::sync() { return Drain() ? 0 : -1; }

ReplacingFile::ReplacingFile(std::string path, Others others) : path_(std::move(path)), others_(others) {}

ReplacingFile::~ReplacingFile() {
  Discard();
  EndInPlace();
}

void ReplacingFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlinkat(dir_, temporary_.c_str(), 0);
  temporary_.clear();
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
  open_ = false;
}

bool ReplacingFile::Fail(int code, SaveStep step, const std::string& at, std::string* error) {
  failedCode_ = code ? code : EIO;
  failedStep_ = step;
  failedAt_ = at;
  *error = Reason(failedCode_);
  Discard();
  EndInPlace();
  return false;
}

bool ReplacingFile::OpenInPlace(bool regular, std::string* error) {
  // A reader of a pipe that has gone makes a write fail with EPIPE rather
  // than end the program.
  if (!regular) {
    savedPipeAction_ = std::signal(SIGPIPE, SIG_IGN);
    pipeQuiet_ = true;
  }
  fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail(errno, SaveStep::kOpenTarget, target_, error);
  buffer_.Attach(fd_);
  inPlace_ = true;
  regular_ = regular;
  open_ = true;
  return true;
}

void ReplacingFile::EndInPlace() {
  if (pipeQuiet_) std::signal(SIGPIPE, savedPipeAction_);
  pipeQuiet_ = false;
}

// ".CAT.TP.new-": hidden, and cut short where the target's name is so long
// that the letters would not fit.
std::string ReplacingFile::TemporaryPrefix() const {
  long most = dir_ >= 0 ? ::fpathconf(dir_, _PC_NAME_MAX) : -1;
  if (most <= 0) most = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(most) - 1 - kNewMark.size() - kRandomLetters;
  std::size_t keep = std::min(name_.size(), room);
  // Not in the middle of a UTF-8 character.
  while (keep > 0 && keep < name_.size() && (static_cast<unsigned char>(name_[keep]) & 0xC0) == 0x80) --keep;
  return std::string(".").append(name_, 0, keep).append(kNewMark);
}

std::string ReplacingFile::NameOfNew() const { return TemporaryPrefix() + RandomLetters(); }

// What saves of this target killed while their new file had a name left
// behind: files of that pattern, of one name, the user's own, that no save
// holds open.
void ReplacingFile::RemoveStale() const {
  const std::string prefix = TemporaryPrefix();
  std::error_code ec;
  const fs::path dir = fs::path(target_).parent_path();
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kRandomLetters || !name.starts_with(prefix) ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), IsLetterOrDigit)) {
      continue;
    }
    const int fd = ::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat s;
    if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_nlink == 1 && s.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dir_, name.c_str(), 0);
    }
    ::close(fd);
  }
}

// The new file with a name from the start, where none can be without.
bool ReplacingFile::CreateNamed(std::string* error) {
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = NameOfNew();
    fd_ = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) return Fail(errno, SaveStep::kCreate, folder_, error);
  }
  return Fail(EEXIST, SaveStep::kCreate, folder_, error);
}

// Names the new file of no name, beside the target.
bool ReplacingFile::GiveName(std::string* error) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = NameOfNew();
    int done = ::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW);
    if (done != 0 && errno == ENOENT) done = ::linkat(fd_, "", dir_, name.c_str(), AT_EMPTY_PATH);
    if (done == 0) {
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) return Fail(errno, SaveStep::kReplace, folder_, error);
  }
  return Fail(EEXIST, SaveStep::kReplace, folder_, error);
}

bool ReplacingFile::Open(std::string* error) {
  std::error_code ec;
  if (fs::is_directory(path_, ec)) return Fail(EISDIR, SaveStep::kOpenTarget, path_, error);
  // Renaming over a link would put a file in its place and leave the file
  // it leads to as it was.
  std::string refused;
  if (const int code = SaveTarget(path_, &target_, &refused)) {
    if (!refused.empty()) return Fail(code, SaveStep::kFollowLink, refused, error);
    return Fail(code, SaveStep::kOpenTarget, path_, error);
  }
  // Nor is a file the user may not write replaced, though its directory
  // would let a new file take its place.
  if (::faccessat(AT_FDCWD, target_.c_str(), F_OK, AT_EACCESS) == 0 &&
      ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    return Fail(errno, SaveStep::kOpenTarget, target_, error);
  }
  // The superuser may write any file, but a file that no one may write was
  // made read-only on purpose: it is refused as it is to everyone else.
  struct stat was;
  if (::geteuid() == 0 && ::stat(target_.c_str(), &was) == 0 && S_ISREG(was.st_mode) && (was.st_mode & 0222) == 0) {
    return Fail(EACCES, SaveStep::kOpenTarget, target_, error);
  }
  // A pipe, a device or a file with other names would be cut off from its
  // reader or its other names by a new file in its place.
  struct stat now;
  targetExisted_ = ::lstat(target_.c_str(), &now) == 0;
  if (others_ == Others::kWrittenInPlace && ::stat(target_.c_str(), &now) == 0 &&
      (!S_ISREG(now.st_mode) || now.st_nlink > 1)) {
    return OpenInPlace(S_ISREG(now.st_mode), error);
  }
  const fs::path target(target_);
  name_ = target.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") return Fail(EISDIR, SaveStep::kOpenTarget, target_, error);
  // The directory is held from here on: the new file is made, named and
  // synced in the one the target was found in.
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  folder_ = dir.string();
  dir_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) return Fail(errno, SaveStep::kOpenFolder, folder_, error);
  RemoveStale();
  fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 && !NoUnnamedFiles(errno)) return Fail(errno, SaveStep::kCreate, folder_, error);
  // Without the process's own file table there is no way to name it later.
  if (fd_ >= 0 && ::access(("/proc/self/fd/" + std::to_string(fd_)).c_str(), F_OK) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0 && !CreateNamed(error)) return false;
  // Held until the new file has the target's name, so that another save
  // does not take it for one that a killed save left.
  ::flock(fd_, LOCK_EX);
  buffer_.Attach(fd_);
  open_ = true;
  return true;
}

bool ReplacingFile::WriteFrom(int from, std::uint64_t at, std::uint64_t length) {
  if (!out_ || !buffer_.CopyFrom(from, at, length)) {
    out_.setstate(std::ios::badbit);
    return false;
  }
  return true;
}

void ReplacingFile::StartWriting() {
  out_.flush();
  // A hint: where the target is a pipe or a device the call fails and
  // nothing is lost.
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool ReplacingFile::Commit(std::string* error) {
  if (!open_) {
    *error = Reason(EBADF);
    return false;
  }
  out_.flush();
  int code = buffer_.error();
  if (code == 0 && !out_) code = EIO;
  if (inPlace_) {
    if (code == 0 && regular_ && ::fsync(fd_) != 0) code = errno;
    if (::close(fd_) != 0 && code == 0) code = errno;
    fd_ = -1;
    open_ = false;
    EndInPlace();
    if (code != 0) {
      failedCode_ = code;
      failedStep_ = SaveStep::kWrite;
      failedAt_ = target_;
      *error = Reason(code);
    }
    return code == 0;
  }
  if (code != 0) return Fail(code, SaveStep::kWrite, target_, error);
  // The old file's owner, group and permissions, synced with the data, so
  // that a crash cannot leave the new contents under those the file was
  // made with. Owner and group as far as this user may give them: the
  // superuser both, another user the group when it is one of the user's.
  // Never set-user-id or set-group-id: a program saved over stays no such
  // program.
  struct stat old;
  if (::fstatat(dir_, name_.c_str(), &old, 0) == 0) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: the new file stays this user's, of the user's group.
    }
    if (::fchmod(fd_, old.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) != 0) {
      return Fail(errno, SaveStep::kSyncFile, target_, error);
    }
  }
  if (::fsync(fd_) != 0) return Fail(errno, SaveStep::kSyncFile, target_, error);
  if (temporary_.empty() && !GiveName(error)) return false;
  if (::renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0)
    return Fail(errno, SaveStep::kReplace, target_, error);
  temporary_.clear();
  replaced_ = true;
  const bool synced = ::fsync(dir_) == 0;
  code = errno;
  Discard();
  if (!synced) {
    failedCode_ = code ? code : EIO;
    failedStep_ = SaveStep::kSyncFolder;
    failedAt_ = folder_;
    *error = Reason(failedCode_);
  }
  return synced;
}
