// A save whose new file took the old one's place but whose folder the disk
// did not confirm says what is on the disk: the new catalogue, not the old.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "zendril_cli/command_support.h"
#include "zendril_cli/tests/test_files.h"

namespace {

// A directory's sync fails as on a failing disk while this is set.
bool directorySyncFails = false;

}  // namespace

extern "C" int fsync(int fd) {
  struct stat s;
  if (directorySyncFails && ::fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace cli_test {
namespace {

TEST(SaveFailure, AFailedSyncOfTheFolderSaysTheNewFileIsInPlace) {
  TempDir dir;
  const std::string path = dir / "CAT.TP";
  WriteAll(path, "old");
  testing_catalogue::AddTape("NEW", "", {});
  const std::string fresh = TapeDataBytes();
  testing::internal::CaptureStderr();
  directorySyncFails = true;
  const bool saved = zendril_cli::SaveTables(path);
  directorySyncFails = false;
  const std::string said = testing::internal::GetCapturedStderr();
  DeleteAllTapes();
  EXPECT_FALSE(saved);
  EXPECT_EQ(said, "zendril-cli: " + path +
                      ": could not write the Tape Data File: Input/output error; the new file is in place, but the "
                      "disk did not confirm it: a crash of the system could still lose it\n");
  EXPECT_EQ(ReadAll(path), fresh);
}

}  // namespace
}  // namespace cli_test
