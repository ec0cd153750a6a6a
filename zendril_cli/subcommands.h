// The subcommands of zendril-cli, one call each with what the command line
// gave it; each returns its exit code. Tapes and volumes count from 1.
#pragma once

#include <string>
#include <vector>

#include "zendril_cli/hit_records.h"

namespace zendril_cli {

// Appends each of `listings` to `catalogue` as a tape (created when missing),
// waiting up to `lockWait` seconds for another writer of it.
int Import(const std::string& catalogue, const std::vector<std::string>& listings, bool progress,
           double lockWait);

int Tapes(const std::string& path, OutputFormat format);
int Volumes(const std::string& path, int tapeNumber, OutputFormat format);
// ls: the entries of a volume as its volume dump shows them.
int List(const std::string& path, int tapeNumber, int volumeNumber);
// Tape `tapeNumber` as a tape listing to `listing` ("-": standard output).
int Export(const std::string& path, int tapeNumber, const std::string& listing);
int Dump(const std::string& path, int tapeNumber, int volumeNumber, const std::string& target);
// Sets a tape's note from `typed` (UTF-8) and saves the catalogue, waiting
// up to `lockWait` seconds for another writer of it.
int Note(const std::string& path, int tapeNumber, const std::string& typed, double lockWait);

// The options of search, as typed.
struct SearchCommand {
  std::vector<std::string> words;  // catalogues, then perhaps the text
  std::string text;                // --text
  std::string before, on, after;
  std::string glob, minSize, maxSize;
  bool dirs = false;
  int tape = 0;
  long long limit = 0;
  std::string format = "text";
};

int Search(SearchCommand command);

int Stats(const std::string& path, OutputFormat format);
int Duplicates(const std::vector<std::string>& paths, const std::string& minSizeText, OutputFormat format);

// The options of serve, as typed; times in seconds.
struct ServeCommand {
  std::vector<std::string> catalogues;
  std::string listen = "127.0.0.1:8737";
  std::string tokenFile;
  bool allowEdit = false;
  bool insecurePublic = false;
  double requestTime = 10;
  double searchTime = 10;
};

// Serves the catalogues to web browsers until interrupted.
int Serve(const ServeCommand& command);

}  // namespace zendril_cli
