// zendril-cli: the catalogue from the command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "zendril_cli/commands.h"

namespace {

// What ended the program, in its own style, and the error status: nothing
// leaves it as an uncaught exception, on any thread.
[[noreturn]] void EndOnException() {
  const char* what = "an unexpected error";
  try {
    if (std::exception_ptr caught = std::current_exception()) std::rethrow_exception(caught);
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "zendril-cli: %s\n", what);
  std::_Exit(kExitError);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(EndOnException);
  try {
    return RunZendrilCli(argc, argv);
  } catch (...) {
    EndOnException();
  }
}
