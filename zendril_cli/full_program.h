// zendril-cli is built without the archive and LTFS readers: their
// libraries (libarchive, libxml2 and the compressors and ICU behind them)
// took half of every start. Nor has it serve, whose Boost objects were
// made and destroyed in every start, its code a quarter of the program's.
// The commands that read archives and LTFS indexes, and serve, run in the
// full program, zendril-cli-full, the same command line with these linked
// in: beside zendril-cli in the build tree, installed in libexec/zendril
// beside its bin folder, as git keeps its helpers.
#pragma once

#include "catalogue_readers/ltfs_index.h"
#include "catalogue_readers/scan.h"
#include "zendril_cli/subcommands.h"

namespace zendril_cli {

inline constexpr char kFullProgram[] = "zendril-cli-full";

// The readers that the full program adds, and serve. zendril-cli itself has
// none: it names them only here, for their types, and so links none of them.
struct ArchiveReaders {
  decltype(&catalogue_readers::ScanArchives) scanArchives;
  decltype(&catalogue_readers::ScanTree) scanTree;
  decltype(&catalogue_readers::ImportLtfsIndex) importLtfsIndex;
  decltype(&Serve) serve;
};

// Runs the full program in this process's place, with the same command line
// (`argv`, ended by a null pointer), streams, terminal and environment, so
// that its exit code is this program's. Returns only when it cannot, having
// said why: the error status.
int RunFullProgram(const char* command, char** argv);

}  // namespace zendril_cli
