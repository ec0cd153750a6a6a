// LTFS index files: the XML index an LTFS cartridge keeps of its files (as
// `ltfs --capture-index` writes it), read as one tape with a stream reader,
// never as a whole document, so that an index of millions of files costs
// no more memory than one.
#pragma once

#include <string>

#include "catalogue_database/catalogue_database.h"

namespace catalogue_readers {

// Adds the index at `path` as one tape (its label the volume's name, its
// one volume the index's files), each file with its size, modification
// time and the partition and start block of its first extent. One
// transaction: a damaged index adds nothing.
bool ImportLtfsIndex(catalogue_database::Database& database, const std::string& path, std::string& error);

}  // namespace catalogue_readers
