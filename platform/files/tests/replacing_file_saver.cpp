// Saves one generation of the test catalogue through a replacing file, for
// the test that kills saves: "replacing_file_saver TARGET GENERATION
// [--named]". With --named the system refuses files of no name, as a file
// system without them does, so the new file has a name while it is written.
// Exit status 0 saved, 1 the save failed, 2 wrong arguments, 3 the refusal
// could not be set up.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/replacing_file.h"
#include "platform/files/tests/saved_catalogue.h"

namespace {

// openat with O_TMPFILE answers EOPNOTSUPP; everything else runs as usual.
bool RefuseFilesOfNoName() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  constexpr unsigned kNoName = O_TMPFILE & ~O_DIRECTORY;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kNoName, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--named") != 0)) {
    std::fprintf(stderr, "usage: replacing_file_saver TARGET GENERATION [--named]\n");
    return 2;
  }
  if (argc == 4 && !RefuseFilesOfNoName()) {
    std::fprintf(stderr, "replacing_file_saver: cannot refuse files of no name: %s\n", std::strerror(errno));
    return 3;
  }
  const std::string bytes = SavedCatalogue(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  ReplacingFile file(argv[1]);
  std::string error;
  if (!file.Open(&error)) {
    std::fprintf(stderr, "replacing_file_saver: %s\n", error.c_str());
    return 1;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t piece = kSavedCataloguePieces[i % std::size(kSavedCataloguePieces)];
    const std::size_t n = std::min(piece, bytes.size() - at);
    file.stream().write(bytes.data() + at, static_cast<std::streamsize>(n));
    at += n;
  }
  if (!file.Commit(&error)) {
    std::fprintf(stderr, "replacing_file_saver: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
