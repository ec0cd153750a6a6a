// A file written so that the file it replaces survives any failure: the new
// contents go to a file of no name in the target's directory, which is given
// a hidden name (".CAT.TP.new-" and six letters or digits) only once every
// byte and its mode are on the disk, and at once takes the target's place.
// A save killed at any point leaves the old file or the new one; killed in
// the moment between naming and renaming, or where the file system makes no
// files of no name and the new file is named from the start, it leaves the
// hidden file too, and the next save of that target removes it. Asked to, a
// target that is no regular file of one name (a pipe, a device, a file with
// other names) is written into instead, since putting a new file in its
// place would cut it off from whatever reads it or shares it.
#pragma once

#include <csignal>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// The file that a save of `path` writes: where its chain of symbolic links
// leads, whether a file is there yet or not. 0, or the errno that stops it:
// EACCES with the link in `refused` for a link that the system's rule for
// shared folders would not follow (another user's, in a folder open to all,
// whose owner is not the link's).
int SaveTarget(const std::string& path, std::string* target, std::string* refused);
// Why the save stops at that link.
std::string RefusedLinkReason(const std::string& link);

// The steps of a save, for saying which one failed.
enum class SaveStep {
  kNone,
  kFollowLink,  // following a symbolic link to the target
  kOpenTarget,  // looking at the target, or opening it to be written in place
  kOpenFolder,  // opening the folder that holds the target
  kCreate,      // making the new file in that folder
  kWrite,
  kSyncFile,    // giving the new file its mode and putting it on the disk
  kReplace,     // naming the new file and renaming it over the target
  kSyncFolder,
};

class ReplacingFile {
 public:
  // What becomes of a target that is not a regular file with one link.
  enum class Others { kReplaced, kWrittenInPlace };

  explicit ReplacingFile(std::string path, Others others = Others::kReplaced);
  // Not committed: the new file is removed, the target untouched (a target
  // written in place keeps what was written).
  ~ReplacingFile();

  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the new file in the target's directory, or opens the target
  // itself when it is written in place; a target reached through symbolic
  // links is the file the last of them leads to, whether it exists yet or
  // not, so the links stay, but a link the system's rule for shared folders
  // would not follow stops it (SaveTarget). Fails for a target the user may
  // not write, and for a read-only one also to the superuser. On failure
  // `error` says why.
  bool Open(std::string* error);

  // Where the contents go. REQUIRES: Open succeeded.
  std::ostream& stream() { return out_; }
  // Writes the `length` bytes of the open file `from` that begin at `at`
  // after what the stream holds, copied by the system from file to file
  // rather than through this program's memory. False when they could not
  // all be written: then the stream has failed as a write to it would.
  // REQUIRES: Open succeeded.
  bool WriteFrom(int from, std::uint64_t at, std::uint64_t length);

  // Flushes what is written so far and has the system begin to put it on
  // the disk, without waiting: a long write that calls this as it goes finds
  // most of its file on the disk already when Commit waits for it. The
  // target is replaced only by Commit, as ever. REQUIRES: Open succeeded.
  void StartWriting();

  // Flushes the new file, gives it the owner, group (as far as the user may)
  // and mode (without set-id bits) of the file it replaces, syncs
  // both, and renames it over the target, then syncs the directory; or
  // flushes the target written in place (and syncs it when it is a file).
  // On failure `error` says why; a target not yet replaced is as it was.
  bool Commit(std::string* error);

  // True once the new file has taken the target's place. A Commit that
  // fails after that could not have the directory synced: the new file is
  // there, but might not outlast a crash of the system.
  bool replaced() const { return replaced_; }

  // True when Open chose to write into the target itself.
  bool inPlace() const { return inPlace_; }

  const std::string& path() const { return path_; }

  // After a failure: the step, its errno, and the file or folder it was
  // tried on.
  SaveStep failedStep() const { return failedStep_; }
  int failedCode() const { return failedCode_; }
  const std::string& failedAt() const { return failedAt_; }
  // Whether a file stood at the target when Open looked.
  bool targetExisted() const { return targetExisted_; }

 private:
  // The stream's buffer over a file descriptor, since a file of no name has
  // no path that a file stream could open.
  class Buffer : public std::streambuf {
   public:
    void Attach(int fd);
    // The errno of the first write that failed; 0 while none has.
    int error() const { return error_; }
    bool CopyFrom(int from, std::uint64_t at, std::uint64_t length);

   protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    bool Drain();
    bool WriteAll(const char* s, std::size_t n);

    std::vector<char> space_;
    int fd_ = -1;
    int error_ = 0;
  };

  bool OpenInPlace(bool regular, std::string* error);
  void EndInPlace();
  bool CreateNamed(std::string* error);
  bool GiveName(std::string* error);
  std::string NameOfNew() const;
  std::string TemporaryPrefix() const;
  void RemoveStale() const;
  bool Fail(int code, SaveStep step, const std::string& at, std::string* error);
  void Discard();

  std::string path_;
  Others others_;
  std::string target_;     // path_, or the file its links lead to
  std::string name_;       // the target's name in its directory
  std::string temporary_;  // the new file's name, empty while it has none
  std::string folder_;     // the directory that holds the target, as named
  int dir_ = -1;           // the directory that holds the target
  int fd_ = -1;            // the new file, or the target written in place
  Buffer buffer_;
  std::ostream out_{&buffer_};
  bool open_ = false;
  bool inPlace_ = false;
  bool replaced_ = false;
  bool regular_ = false;                  // the target written in place is a file
  bool targetExisted_ = false;
  SaveStep failedStep_ = SaveStep::kNone;
  int failedCode_ = 0;
  std::string failedAt_;
  bool pipeQuiet_ = false;                // SIGPIPE ignored while writing into a pipe
  void (*savedPipeAction_)(int) = SIG_DFL;
};
