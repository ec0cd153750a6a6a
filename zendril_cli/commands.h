// The subcommands of zendril-cli: their options (CLI11), their work over the
// catalogue libraries and their exit codes, so that main stays a call.
#pragma once

// Exit codes, after grep: a search that finds nothing is not an error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitError = 2;

namespace zendril_cli {
struct ArchiveReaders;
}

// Runs the command line; returns the exit code. Output goes to standard
// output, messages to the error stream. `readers`: the full program's (see
// full_program.h); without them scan and an import of LTFS indexes run the
// full program in this one's place.
int RunZendrilCli(int argc, char** argv, const zendril_cli::ArchiveReaders* readers = nullptr);

// The main of zendril-cli and of the full program: RunZendrilCli, and what
// ended it, in the program's style with the error status, when anything
// leaves it as an exception, on any thread.
int ZendrilCliMain(int argc, char** argv, const zendril_cli::ArchiveReaders* readers);
