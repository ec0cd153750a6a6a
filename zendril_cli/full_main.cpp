// zendril-cli-full: zendril-cli with the archive and LTFS readers and serve,
// which zendril-cli runs for scan, for an import of LTFS indexes and for serve.
#include "zendril_cli/commands.h"
#include "zendril_cli/full_program.h"

int main(int argc, char** argv) {
  static constexpr zendril_cli::ArchiveReaders kReaders = {
      &catalogue_readers::ScanArchives, &catalogue_readers::ScanTree, &catalogue_readers::ImportLtfsIndex,
      &zendril_cli::Serve};
  return ZendrilCliMain(argc, argv, &kReaders);
}
