// Keldorin's main routine: banner, options, the listing stream, the volume
// loop, and the result code reported on the screen and returned.
#pragma once

#include <cstdio>

namespace keldorin {

// Writes the five banner lines, each followed by "\n".
void WriteBanner(std::FILE* stream);

// A second handle on standard output, opened as a text-mode stream, on which
// the listing is written while handle 1 goes to tape.exe; nullptr on failure.
std::FILE* OpenListingStream();

// The whole program; returns the exit code.
int KeldorinMain(int argc, const char* const* argv);

}  // namespace keldorin
