// A home of its own for one test: folders under the temporary folder, and
// the XDG variables (configuration, data, state, cache, runtime) pointing
// into them, so that whatever Qt, fontconfig or a browser keeps for "the
// user" (the file dialog's QtProject.conf, caches) lands there and not in
// the user's home. A process that inherits a test home (a death test's
// child, a test binary that a test starts) keeps it.
#pragma once

#include <filesystem>

namespace test_home {

// Makes the folders and sets the variables for this process and the ones it
// starts; returns the home made, to be removed at the end, or an empty path
// when the process came with one. Ends the process when no folder can be
// made.
std::filesystem::path MakeTestHome();

// Removes a home that MakeTestHome made (nothing for an empty path).
void RemoveTestHome(const std::filesystem::path& home);

}  // namespace test_home
