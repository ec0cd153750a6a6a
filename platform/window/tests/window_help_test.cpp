// Tests of help: a missing file is said, an existing one shown, and an
// installed program's help found in its share folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/tests/layer_fixture.h"

namespace fs = std::filesystem;
using namespace layer_test;
using namespace window_testing;

namespace {

TEST_F(LayerTest, HelpForAMissingFileSaysSo) {
  std::string said;
  AnswerMessageBoxes([&](const std::string& text, const std::string&, UINT) {
    said = text;
    return IDOK;
  });
  EXPECT_FALSE(WinHelp(nullptr, "No_Such.Hlp", HELP_INDEX, 0));
  AnswerMessageBoxes(nullptr);
  EXPECT_NE(said.find("No_Such.Hlp"), std::string::npos);
}

TEST_F(LayerTest, HelpShowsAnExistingFile) {
  const fs::path file = fs::temp_directory_path() / ("layer_help_" + std::to_string(getpid()) + ".Hlp");
  std::ofstream(file) << "<html><head><title>Tape Help</title></head><body><h1>Index</h1></body></html>";
  EXPECT_TRUE(WinHelp(nullptr, file.c_str(), HELP_INDEX, 0));
  EXPECT_TRUE(WinHelp(nullptr, file.c_str(), HELP_QUIT, 0));
  fs::remove(file);
}

// An installed program finds its help in bin/../share/<program>/; the tests'
// program is named "window_tests" (StartInstance).
TEST_F(LayerTest, HelpIsFoundWhereAnInstalledProgramKeepsItsData) {
  const fs::path share = fs::canonical("/proc/self/exe").parent_path().parent_path() / "share";
  const bool shareWasThere = fs::exists(share);
  const fs::path place = share / "window_tests";
  fs::create_directories(place);
  const std::string name = "layer_installed_" + std::to_string(getpid()) + ".Hlp";
  std::ofstream(place / name) << "<html><head><title>Installed Help</title></head><body></body></html>";
  AnswerMessageBoxes([](const std::string& text, const std::string&, UINT) {
    ADD_FAILURE() << "unexpected message: " << text;
    return IDOK;
  });
  EXPECT_TRUE(WinHelp(nullptr, name.c_str(), HELP_INDEX, 0));
  AnswerMessageBoxes(nullptr);
  EXPECT_TRUE(WinHelp(nullptr, name.c_str(), HELP_QUIT, 0));
  fs::remove_all(shareWasThere ? place : share);
}

}  // namespace
