// zendril-cli-full: zendril-cli with the archive and LTFS readers, which
// zendril-cli runs for scan and for an import of LTFS indexes.
#include "zendril_cli/commands.h"
#include "zendril_cli/full_program.h"

int main(int argc, char** argv) {
  static constexpr zendril_cli::ArchiveReaders kReaders = {
      &catalogue_readers::ScanArchives, &catalogue_readers::ScanTree, &catalogue_readers::ImportLtfsIndex};
  return ZendrilCliMain(argc, argv, &kReaders);
}
