// Finding the full program and running it in this process's place.
#include "zendril_cli/full_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "zendril_cli/command_support.h"

namespace zendril_cli {

int RunFullProgram(const char* command, char** argv) {
  namespace fs = std::filesystem;
  // Found from where this program is, as tape.exe finds its sample tape:
  // nothing of the machine that built it is compiled in.
  std::error_code ec;
  const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const fs::path installed = folder.parent_path() / "libexec" / "zendril";
  for (const fs::path& program : {folder / kFullProgram, installed / kFullProgram}) {
    if (::access(program.c_str(), X_OK) != 0) continue;
    std::fflush(nullptr);
    ::execv(program.c_str(), argv);
    return Fail(std::string(command) + ": cannot run " + program.string() + ": " + std::strerror(errno));
  }
  return Fail(std::string(command) + " needs " + kFullProgram + ", found neither in " + folder.string() +
              " nor in " + installed.string());
}

}  // namespace zendril_cli
