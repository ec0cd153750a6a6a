// The process runner on the shell: what every process test and benchmark
// relies on, the status, both streams, the input, the folder, the
// environment and the file-size limit.
#include "testing/process.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/files.h"
#include "testing/temp_folder.h"

namespace test_support {
namespace {

TEST(ProcessTest, StatusStreamsInputFolderAndEnvironment) {
  TempDir dir("process_test_");
  setenv("PROCESS_TEST_KEPT", "kept", 1);
  setenv("PROCESS_TEST_REMOVED", "here", 1);
  struct Case {
    const char* script;
    std::string input;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"echo out; echo err >&2; exit 3", "", 3, "out\n", "err\n"},
      {"cat; cat", "typed\n", 0, "typed\n", ""},
      {"basename \"$(pwd)\"", "", 0, dir.path().filename().string() + "\n", ""},
      {"echo \"$PROCESS_TEST_KEPT-$PROCESS_TEST_REMOVED-$PROCESS_TEST_ADDED\"", "", 0, "kept--added\n", ""},
      {"kill -9 $$", "", -1, "", ""},
      {"tty >/dev/null || echo no terminal", "", 0, "no terminal\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProcessResult result = RunProgram({"sh", "-c", c.script}, dir.path(),
                                            {{"PROCESS_TEST_REMOVED", ""}, {"PROCESS_TEST_ADDED", "added"}}, c.input);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(RunProgram({dir / "missing"}).status, 127);
}

TEST(ProcessTest, OutputToAFileOrNowhereAndAFileSizeLimit) {
  TempDir dir("process_test_");
  ProcessOptions toFile;
  toFile.directory = dir.path();
  toFile.outputFile = "listing.txt";
  EXPECT_EQ(RunProgram({"echo", "listed"}, toFile).out, "");
  EXPECT_EQ(ReadAll(dir.path() / "listing.txt"), "listed\n");

  ProcessOptions nowhere;
  nowhere.discardOutput = true;
  const ProcessResult discarded = RunProgram({"sh", "-c", "echo lost; echo kept >&2"}, nowhere);
  EXPECT_EQ(discarded.out, "");
  EXPECT_EQ(discarded.err, "kept\n");

  ProcessOptions small;
  small.directory = dir.path();
  small.fileSizeLimit = 4;
  const ProcessResult limited = RunProgram({"sh", "-c", "printf 123456789 > big || exit 5"}, small);
  EXPECT_EQ(limited.status, 5);
  EXPECT_EQ(ReadAll(dir.path() / "big"), "1234");
  // The limit was the child's only.
  EXPECT_TRUE(WriteAll(dir.path() / "big", "123456789"));
}

// A child's peak is its own: not this process's, however large this one
// has grown, and all of what the child itself takes.
TEST(ProcessTest, PeakMemoryIsTheChildsOwn) {
  std::vector<char> held(256 << 20, 1);  // touched: resident here
  ProcessOptions measured;
  measured.measurePeak = true;
  const ProcessResult small = RunProgram({"true"}, measured);
  EXPECT_EQ(small.status, 0);
  EXPECT_GT(small.peakKilobytes, 0);
  EXPECT_LT(small.peakKilobytes, 64 << 10) << "the child of a process of 256 MB";
  const ProcessResult large = RunProgram({"python3", "-c", "b = b'x' * (128 << 20)"}, measured);
  EXPECT_EQ(large.status, 0);
  EXPECT_GT(large.peakKilobytes, 128 << 10);
  EXPECT_LT(large.peakKilobytes, 200 << 10);
  EXPECT_EQ(held[held.size() / 2], 1);
  // Through the runner as without it: a program that does not start, one
  // killed, its status and streams.
  EXPECT_EQ(RunProgram({"/nonexistent/program"}, measured).status, 127);
  EXPECT_EQ(RunProgram({"sh", "-c", "kill -9 $$"}, measured).status, -1);
  const ProcessResult streams = RunProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, measured);
  EXPECT_EQ(streams.status, 3);
  EXPECT_EQ(streams.out, "out\n");
  EXPECT_EQ(streams.err, "err\n");
}

TEST(FilesTest, LinesOfBothLineEnds) {
  EXPECT_EQ(Lines(""), std::vector<std::string>{});
  EXPECT_EQ(Lines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  std::FILE* file = FileWith("held");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Contents(file), "held");
  std::fclose(file);
}

}  // namespace
}  // namespace test_support
