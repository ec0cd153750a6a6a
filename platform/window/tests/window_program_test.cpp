// Tests of the program's start and end: the entry without a display and
// with arguments, the fatal exit (under test and for real), free memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window/tests/layer_fixture.h"

using namespace layer_test;
using namespace window_testing;

namespace {

TEST_F(LayerTest, FatalExitGoesToTheHandlerUnderTest) {
  std::string said;
  OnFatalAppExit([&](const std::string& text) { said = text; });
  FatalAppExit(0, "Tape table full");
  OnFatalAppExit(nullptr);
  EXPECT_EQ(said, "Tape table full");
  EXPECT_GT(GetFreeSpace(0), 0u);
}

// These run in a fresh process of their own, without the test application.
int PrintCommandLine(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int) {
  std::fprintf(stderr, "[%s] %d\n", commandLine, instance != nullptr && previous == nullptr);
  return 7;
}

void RunWithoutDisplay() {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  char name[] = "zendril";
  char* argv[] = {name, nullptr};
  std::exit(RunWindowProgram(1, argv, ResourceModule{}, PrintCommandLine));
}

void RunWithArguments() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char name[] = "zendril", first[] = "C:\\TAPES.TP", second[] = "more";
  char* argv[] = {name, first, second, nullptr};
  std::exit(RunWindowProgram(3, argv, ResourceModule{}, PrintCommandLine));
}

TEST(WindowProgramTest, WithoutADisplayItSaysHowToReachTheWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithoutDisplay(), ::testing::ExitedWithCode(1), "QT_QPA_PLATFORM=vnc:addr=127.0.0.1:port=5900");
}

TEST(WindowProgramTest, TheEntryGetsTheArgumentsJoinedBySpaces) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithArguments(), ::testing::ExitedWithCode(7), "\\[C:\\\\TAPES.TP more\\] 1");
}

// An argument that holds a blank or a quote is one quoted word of the line,
// its quotes doubled, so that the entry can take it whole again.
void RunWithBlanks() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char name[] = "zendril", first[] = "My Tapes.Tp", second[] = "say \"hi\"", third[] = "";
  char* argv[] = {name, first, second, third, nullptr};
  std::exit(RunWindowProgram(4, argv, ResourceModule{}, PrintCommandLine));
}

TEST(WindowProgramTest, AnArgumentWithBlanksIsQuoted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithBlanks(), ::testing::ExitedWithCode(7), "\\[\"My Tapes.Tp\" \"say \"\"hi\"\"\" \"\"\\] 1");
}

TEST(WindowProgramTest, FatalExitEndsTheProcessWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalAppExit(0, "Out of memory"), ::testing::ExitedWithCode(1), "Out of memory");
}

}  // namespace
