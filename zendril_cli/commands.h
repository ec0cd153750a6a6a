// The subcommands of zendril-cli: their options (CLI11), their work over the
// catalogue libraries and their exit codes, so that main stays a call.
#pragma once

// Exit codes, after grep: a search that finds nothing is not an error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitError = 2;

// Runs the command line; returns the exit code. Output goes to standard
// output, messages to the error stream.
int RunZendrilCli(int argc, char** argv);
