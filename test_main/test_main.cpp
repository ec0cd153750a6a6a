// The main of the test binaries: before any test runs, the process gets a
// home of its own (test_home.h). ctest runs each test in a process of its
// own, so each test gets its own folders; the process that made them
// removes them when its tests end.
#include <gtest/gtest.h>

#include "test_main/test_home.h"

int main(int argc, char** argv) {
  const std::filesystem::path home = test_home::MakeTestHome();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  test_home::RemoveTestHome(home);
  return result;
}
