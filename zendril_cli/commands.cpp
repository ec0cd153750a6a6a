// The command line of zendril-cli: the subcommands' options and which one runs.
#include "zendril_cli/commands.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "catalogue/fatal_messages.h"
#include "catalogue/tables.h"
#include "zendril_cli/command_support.h"
#include "zendril_cli/database_commands.h"
#include "zendril_cli/full_program.h"
#include "zendril_cli/listing_import.h"
#include "zendril_cli/subcommands.h"
#include "zendril_cli/shown_text.h"

namespace {

using namespace zendril_cli;

// Installed as the catalogue's fatal handler at the start of RunZendrilCli. It ends the process
// with _Exit, so no destructors or atexit handlers run over whatever state the tables are in. An
// `id` without a text is reported as out of memory.
[[noreturn]] void FatalExit(int id) {
  const char* text = FatalMessageText(id);
  Report(OneLine(text ? text : "out of memory"));
  std::_Exit(kExitError);
}

// The search options that only a catalogue database takes.
void AddDatabaseSearchOptions(CLI::App* app, DatabaseSearchCommand& command) {
  app->add_option("--regex", command.regex,
                  "names matching PATTERN, a std::regex ECMAScript expression (case ignored)");
  app->add_flag("--in-path", command.inPath, "test the whole path, not the name");
}

// True when the search is one over catalogue databases; then `databases`
// holds it. Its last word is the text when it names no file, as for Tape
// Data Files.
bool SearchesDatabases(const SearchCommand& search, DatabaseSearchCommand& databases) {
  std::vector<std::string> catalogues = search.words;
  std::string text = search.text;
  // With the words a.Tp, b.Tp and REPORT, where no file REPORT exists, the catalogues become a.Tp
  // and b.Tp and the text REPORT. A lone word stays a catalogue even when no such file exists, and
  // a given --text turns this rule off.
  if (text.empty() && catalogues.size() >= 2 && access(catalogues.back().c_str(), F_OK) != 0) {
    text = catalogues.back();
    catalogues.pop_back();
  }
  // One database among the catalogues is enough: OpenCatalogues then loads the Tape Data Files
  // beside it into memory, so that they are searched the same way.
  bool any = false;
  for (const std::string& catalogue : catalogues) any = any || IsDatabase(catalogue);
  // A regex, --in-path or jsonl takes the database search even when the catalogues are Tape Data
  // Files throughout. On false, `databases` keeps just what the parser put there.
  if (!any && databases.regex.empty() && !databases.inPath && search.format != "jsonl") return false;
  // `regex` and `inPath` are already in `databases` from the parser; the rest is copied field by
  // field. An option added to SearchCommand has to be copied here too, or a database search
  // ignores it.
  databases.catalogues = catalogues;
  databases.text = text;
  databases.glob = search.glob;
  databases.before = search.before;
  databases.on = search.on;
  databases.after = search.after;
  databases.minSize = search.minSize;
  databases.maxSize = search.maxSize;
  databases.format = search.format;
  databases.dirs = search.dirs;
  databases.tape = search.tape;
  databases.limit = search.limit;
  return true;
}

// A count the user gives: 1 or more, said in the program's words.
CLI::Validator OneOrMore(const std::string& option) {
  return CLI::Validator(
      [option](std::string& text) {
        // CLI11 takes an empty string as a pass and other text as the error. Words such as 0, -3
        // and abc get the same message, the last because the cast fails.
        long long value = 0;
        return CLI::detail::lexical_cast(text, value) && value >= 1 ? std::string()
                                                                      : option + " must be 1 or more";
      },
      "N");
}

}  // namespace

// Parses, sets how texts are shown, runs the one subcommand that was named, then empties the
// tables. `readers` may be null; the branches that need it then start the full program with the
// same `argv`.
int RunZendrilCli(int argc, char** argv, const zendril_cli::ArchiveReaders* readers) {
  SetCatalogueHooks(nullptr, FatalExit);
  // Looked at before CLI11 sees the line, so this word is not among the subcommands and shows in
  // no help. The reader gets the arguments after it.
  if (argc >= 2 && std::strcmp(argv[1], kListingReaderWord) == 0) return RunListingReader(argc - 2, argv + 2);
  CLI::App app{
      "The tape catalogue from the command line: import listings into a Tape Data File,\n"
      "list its tapes and volumes, search it, export, dump and count it.",
      kProgram};
  // Exactly one subcommand, so the dispatch below can stop at the first one that was parsed.
  app.require_subcommand(1);
  // The parser's messages in the program's own style, on one line.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    // In "--limit: --limit must be 1 or more" `at` is 7, and the 7 characters after the ": " equal
    // the first 7, so 9 characters go and "--limit must be 1 or more" is left. A message whose two
    // parts differ stays as it is.
    std::string text = e.what();
    // A check's message names its option already; CLI11 puts the name before it again.
    if (const std::size_t at = text.find(": "); at != std::string::npos && text.compare(at + 2, at, text, 0, at) == 0)
      text.erase(0, at + 2);
    return std::string(kProgram) + ": " + text + "\n";
  });
  // CLI11 raises the version, like --help, as a ParseError whose exit code is 0; the catch below
  // turns that into kExitOk.
  app.set_version_flag("--version", std::string(kProgram) + " " + ZENDRIL_VERSION, "print the version and exit");
  app.footer(
      "Exit status: 0 success, 1 a search found nothing, 2 an error.\n"
      "Tapes and volumes are numbered from 1, as the windows show them.");
  const std::vector<std::string> formats = {"text", "csv", "json"};
  // Options of every subcommand, given before or after its name.
  app.fallthrough();
  std::string encoding = "auto";
  app.add_option("--encoding", encoding,
                 "catalogue texts in text output: auto (UTF-8 on a terminal, with control\n"
                 "characters escaped; the exact code page 437 bytes into a file or pipe),\n"
                 "utf-8 or cp437")
      ->check(CLI::IsMember({"auto", "utf-8", "cp437"}));
  bool rawCsv = false;
  app.add_flag("--raw-csv", rawCsv,
               "CSV cells as they are: no ' before a cell that begins with =, +, -, @, a tab\n"
               "or a CR (which a spreadsheet takes for a formula)");

  // A subcommand's options are made only when the command line names it:
  // CLI11 calls its preparse callback before reading its words, and the list
  // of subcommands (--help, the errors) shows none of them. Making them all
  // was a good part of every start.
  std::string catalogue;
  // The callbacks bind these variables by reference, and several subcommands share one of them.
  // That works because just the options of the named subcommand are made. They have to outlive the
  // parse.
  std::vector<std::string> files;
  int tapeNumber = 0, volumeNumber = 0;
  std::string target, noteText, format = "text", minSize;

  bool progressOnFlag = false, progressOffFlag = false;
  double lockWait = kDefaultLockWait;
  const char* waitHelp = "wait so long for another writer of CATALOGUE (default 10)";
  CLI::App* import = app.add_subcommand(
      "import", "Append each LISTING to CATALOGUE as a tape (the file is created when missing)");
  import->preparse_callback([&](std::size_t) {
    import->add_option("CATALOGUE", catalogue, "Tape Data File (*.Tp) or catalogue database")->required();
    import->add_option("LISTING", files, "tape listing (a database: also Tape Data Files, LTFS indexes)")->required();
    CLI::Option* progressOn =
        import->add_flag("--progress", progressOnFlag, "show a progress bar (the default on a terminal)");
    CLI::Option* progressOff = import->add_flag("--no-progress", progressOffFlag, "show no progress bar");
    progressOn->excludes(progressOff);
    import->add_option("--wait", lockWait, waitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
  });

  CLI::App* tapes =
      app.add_subcommand("tapes", "One line per tape: number, label, bytes total, volumes, free, used, note");
  tapes->preparse_callback([&](std::size_t) {
    tapes->add_option("CATALOGUE", catalogue, "Tape Data File or catalogue database")->required();
    tapes->add_option("--format", format, "text, csv or json")->check(CLI::IsMember(formats));
  });

  CLI::App* volumes =
      app.add_subcommand("volumes", "One line per volume of tape TAPE: ID, title, created, version, size");
  volumes->preparse_callback([&](std::size_t) {
    volumes->add_option("CATALOGUE", catalogue, "Tape Data File or catalogue database")->required();
    volumes->add_option("TAPE", tapeNumber, "tape number")->required();
    volumes->add_option("--format", format, "text, csv or json")->check(CLI::IsMember(formats));
  });

  CLI::App* ls =
      app.add_subcommand("ls", "The entries of volume VOLUME of tape TAPE, as the volume dump shows them");
  ls->preparse_callback([&](std::size_t) {
    ls->add_option("CATALOGUE", catalogue, "Tape Data File or catalogue database")->required();
    ls->add_option("TAPE", tapeNumber, "tape number")->required();
    ls->add_option("VOLUME", volumeNumber, "volume number")->required();
    // The parser takes csv and json for either kind of catalogue, as it does not look at the file;
    // the dispatch refuses them for a Tape Data File.
    ls->add_option("--format", format, "text, csv or json (csv and json: a database only)")
        ->check(CLI::IsMember(formats));
  });

  // The search subcommand fills two structs: its common options go into `search`, --regex and
  // --in-path into `databaseSearch`. SearchesDatabases copies the first into the second when the
  // search is one over databases.
  SearchCommand search;
  DatabaseSearchCommand databaseSearch;
  CLI::App* searchApp =
      app.add_subcommand("search",
                         "Search catalogues for names holding TEXT and for dates; the last word is\n"
                         "the TEXT when it names no file");
  searchApp->preparse_callback([&](std::size_t) {
    searchApp->add_option("CATALOGUE", search.words, "catalogues, then the TEXT (Tape Data Files: up to 11 characters)")
        ->required();
    searchApp->add_option("--text", search.text, "the TEXT, when it could be taken for a file");
    CLI::Option* before = searchApp->add_option("--before", search.before, "entries dated before MM/DD/YYYY or YYYY-MM-DD");
    CLI::Option* on = searchApp->add_option("--on", search.on, "entries dated on MM/DD/YYYY or YYYY-MM-DD");
    CLI::Option* after = searchApp->add_option("--after", search.after, "entries dated after MM/DD/YYYY or YYYY-MM-DD");
    // An exclusion holds both ways in CLI11, and excludes() returns the option it was called on.
    // These two lines thus cover the three pairs, and at most one date test gets through.
    before->excludes(on)->excludes(after);
    on->excludes(after);
    searchApp->add_flag("--dirs", search.dirs, "directories may be hits too");
    searchApp->add_option("--tape", search.tape, "only tape N of each catalogue")->check(OneOrMore("--tape"));
    searchApp->add_option("--limit", search.limit, "stop after N hits")->check(OneOrMore("--limit"));
    searchApp->add_option("--glob", search.glob, "names matching PATTERN (*, ?, [...]; case ignored)");
    searchApp->add_option("--min-size", search.minSize, "files of at least SIZE bytes (K, M, G)");
    searchApp->add_option("--max-size", search.maxSize, "files of at most SIZE bytes (K, M, G)");
    searchApp->add_option("--format", search.format, "text (the search dump), csv, json, jsonl (a database only)")
        ->check(CLI::IsMember({"text", "csv", "json", "jsonl"}));
    AddDatabaseSearchOptions(searchApp, databaseSearch);
  });

  DatabaseSearchCommand restore;
  // The CATALOGUE option is bound to element 0 by reference, so the element must exist before the
  // callback runs, and the vector must not be resized before the parse is over.
  restore.catalogues.resize(1);
  CLI::App* restoreList = app.add_subcommand(
      "restore-list", "Which tapes and volumes hold the hits of a search, in tape order");
  restoreList->preparse_callback([&](std::size_t) {
    restoreList->add_option("CATALOGUE", restore.catalogues[0], "catalogue database")->required();
    restoreList->add_option("TEXT", restore.text, "names holding TEXT (case ignored)");
    restoreList->add_option("--before", restore.before, "entries dated before YYYY-MM-DD or MM/DD/YYYY");
    restoreList->add_option("--on", restore.on, "entries dated on that day");
    restoreList->add_option("--after", restore.after, "entries dated after that day");
    restoreList->add_flag("--dirs", restore.dirs, "directories may be hits too");
    restoreList->add_option("--tape", restore.tape, "only tape N")->check(OneOrMore("--tape"));
    restoreList->add_option("--glob", restore.glob, "names matching PATTERN (*, ?, [...]; case ignored)");
    restoreList->add_option("--min-size", restore.minSize, "files of at least SIZE bytes (K, M, G, T)");
    restoreList->add_option("--max-size", restore.maxSize, "files of at most SIZE bytes (K, M, G, T)");
    restoreList->add_option("--format", restore.format, "text, csv or json")->check(CLI::IsMember(formats));
    AddDatabaseSearchOptions(restoreList, restore);
  });

  ScanCommand scan;
  bool scanProgressOn = false, scanProgressOff = false;
  CLI::App* scanApp = app.add_subcommand(
      "scan", "Add a tape to a catalogue database: the archives in FOLDER, or a tree");
  scanApp->preparse_callback([&](std::size_t) {
    scanApp->add_option("CATALOGUE", scan.catalogue, "catalogue database (created when missing)")->required();
    CLI::Option* scanFolder = scanApp->add_option("FOLDER", scan.folder, "folder of archive files, one volume each");
    CLI::Option* scanTree = scanApp->add_option("--tree", scan.tree, "the tree under DIR as one volume");
    // Giving both is refused here; giving neither passes the parser and is refused in the
    // dispatch.
    scanFolder->excludes(scanTree);
    scanApp->add_option("--label", scan.label, "the tape's label")->required();
    scanApp->add_option("--barcode", scan.barcode, "the tape's barcode");
    scanApp->add_option("--location", scan.location, "where the tape is kept");
    scanApp->add_option("--password", scan.password, "opens locked volumes");
    scanApp->add_flag("--progress", scanProgressOn, "show a progress bar (the default on a terminal)")
        ->excludes(scanApp->add_flag("--no-progress", scanProgressOff, "show no progress bar"));
  });

  std::string barcode, location;
  // Both pointers are null until the callback of `set` runs, so they may be read just when
  // set->parsed() holds.
  CLI::Option* barcodeOption = nullptr;
  CLI::Option* locationOption = nullptr;
  CLI::App* set = app.add_subcommand("set", "Set the barcode or location of tape TAPE of a catalogue database");
  set->preparse_callback([&](std::size_t) {
    set->add_option("CATALOGUE", catalogue, "catalogue database")->required();
    set->add_option("TAPE", tapeNumber, "tape number")->required();
    barcodeOption = set->add_option("--barcode", barcode, "the barcode");
    locationOption = set->add_option("--location", location, "where the tape is kept");
  });

  CLI::App* exportApp =
      app.add_subcommand("export", "Write tape TAPE as a tape listing to LISTING (- for standard output)");
  exportApp->preparse_callback([&](std::size_t) {
    exportApp->add_option("CATALOGUE", catalogue, "Tape Data File or catalogue database")->required();
    exportApp->add_option("TAPE", tapeNumber, "tape number")->required();
    exportApp->add_option("LISTING", target, "file to write")->required();
  });

  CLI::App* dump = app.add_subcommand("dump", "Write the volume dump of a volume to FILE (- for standard output)");
  dump->preparse_callback([&](std::size_t) {
    dump->add_option("CATALOGUE", catalogue, "Tape Data File")->required();
    dump->add_option("TAPE", tapeNumber, "tape number")->required();
    dump->add_option("VOLUME", volumeNumber, "volume number")->required();
    dump->add_option("FILE", target, "file to write")->required();
  });

  CLI::App* note = app.add_subcommand(
      "note", "Set the note of tape TAPE (80 characters at most; a TEXT that begins with -\ngoes after --)");
  note->preparse_callback([&](std::size_t) {
    note->add_option("CATALOGUE", catalogue, "Tape Data File or catalogue database")->required();
    note->add_option("TAPE", tapeNumber, "tape number")->required();
    note->add_option("TEXT", noteText, "the note")->required();
    note->add_option("--wait", lockWait, waitHelp)->type_name("SECONDS")->check(CLI::NonNegativeNumber);
  });

  CLI::App* stats =
      app.add_subcommand("stats", "Tapes, volumes, directories, files, bytes, dates, the largest files");
  stats->preparse_callback([&](std::size_t) {
    stats->add_option("CATALOGUE", catalogue, "Tape Data File or catalogue database")->required();
    stats->add_option("--format", format, "text or json")->check(CLI::IsMember({"text", "json"}));
  });

  CLI::App* duplicates =
      app.add_subcommand("duplicates",
                         "Files on more than one tape or volume with the same name, size, date and\n"
                         "time, grouped, largest first");
  duplicates->preparse_callback([&](std::size_t) {
    duplicates->add_option("CATALOGUE", files, "Tape Data Files or catalogue databases")->required();
    duplicates->add_option("--min-size", minSize, "files of at least SIZE bytes (K, M, G)");
    duplicates->add_option("--format", format, "text, csv or json")->check(CLI::IsMember(formats));
  });

  ServeCommand serve;
  CLI::App* serveApp = app.add_subcommand(
      "serve", "Serve the catalogues to web browsers (pages and a JSON API) until stopped");
  serveApp->preparse_callback([&](std::size_t) {
    serveApp->add_option("CATALOGUE", serve.catalogues, "Tape Data Files (tapes one after the other), or a database")
        ->required();
    serveApp->add_option("--listen", serve.listen, "where to listen (default 127.0.0.1:8737; port 0: any)")
        ->type_name("ADDRESS:PORT");
    serveApp->add_option("--token-file", serve.tokenFile, "every request needs the token this file holds")
        ->type_name("FILE");
    serveApp->add_flag("--allow-edit", serve.allowEdit, "tapes' notes (barcodes, locations) editable from the pages");
    serveApp->add_flag("--insecure-public", serve.insecurePublic,
                       "listen on an address other than loopback without a token");
    // The empty description keeps the range out of the help, where SECONDS stands instead; values
    // outside 0.1 to 3600 are refused all the same.
    serveApp->add_option("--request-time", serve.requestTime, "a request must arrive within it (default 10)")
        ->check(CLI::Range(0.1, 3600.0).description(""))
        ->type_name("SECONDS");
    serveApp->add_option("--search-time", serve.searchTime, "a search stops after it, with its hits (default 10)")
        ->check(CLI::Range(0.001, 3600.0).description(""))
        ->type_name("SECONDS");
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // No subcommand, or a word that is none: the list of them, as --help.
    if (app.get_subcommands().empty() && (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr ||
                                          dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)) {
      // No subcommand was recognised. With no arguments the message asks for one; `zendril-cli
      // frob` gives "frob is no subcommand". The help follows on the error stream, so standard
      // output stays empty.
      Report(argc < 2 ? std::string("a subcommand is required") : std::string(argv[1]) + " is no subcommand");
      std::fputs(app.help().c_str(), stderr);
      return kExitError;
    }
    // exit() prints the message, the help or the version. Its codes for errors are CLI11's own
    // numbers; they become 2 here, because 1 means a search that found nothing.
    return app.exit(e) == 0 ? kExitOk : kExitError;
  }

  const bool terminal = ::isatty(1) == 1;
  ChooseShownText(encoding == "utf-8"   ? TextEncoding::kUtf8
                  : encoding == "cp437" ? TextEncoding::kCp437
                                        : TextEncoding::kAuto,
                  terminal);
  SetRawCsvCells(rawCsv);

  // The commands that change a catalogue leave it in the tables: released
  // here, as Zendril releases it on leaving.
  const int code = [&] {
    // Inside a lambda, so that a branch can return its code and DeleteAllTapes still runs after
    // it. The order matters: the subcommands that work on databases alone and the database search
    // come first, then the other subcommands for a database, then those for a Tape Data File.
    if (scanApp->parsed()) {
      if (scan.folder.empty() && scan.tree.empty()) return Fail("scan: name a FOLDER of archives or --tree DIR");
      // --progress wins over the terminal test and --no-progress suppresses it; with neither, a
      // bar is shown when the error stream, where it is drawn, is a terminal.
      scan.progress = scanProgressOn || (!scanProgressOff && ::isatty(2));
      return readers != nullptr ? Scan(scan, *readers) : RunFullProgram("scan", argv);
    }
    // count() tells an option that was given, even with an empty text, from one left out, which
    // goes on as null and leaves that field unchanged.
    if (set->parsed())
      return DatabaseSet(catalogue, tapeNumber, barcodeOption->count() ? &barcode : nullptr,
                         locationOption->count() ? &location : nullptr);
    if (restoreList->parsed()) return RestoreList(restore);
    // The call fills `databaseSearch` as it decides; when it returns false, the search is left for
    // Search further down.
    if (searchApp->parsed() && SearchesDatabases(search, databaseSearch)) return DatabaseSearch(databaseSearch);
    // search, duplicates and serve keep their catalogues in other variables, so `catalogue` is
    // empty for them and this is false.
    const bool database = !catalogue.empty() && IsDatabase(catalogue);
    if (database && tapes->parsed()) return DatabaseTapes(catalogue, format);
    if (database && volumes->parsed()) return DatabaseVolumes(catalogue, tapeNumber, format);
    if (database && ls->parsed()) return DatabaseList(catalogue, tapeNumber, volumeNumber, format);
    if (database && note->parsed()) return DatabaseNote(catalogue, tapeNumber, noteText);
    if (database && exportApp->parsed()) return DatabaseExport(catalogue, tapeNumber, target);
    if (database && stats->parsed()) return DatabaseStats(catalogue, format);
    // One database is enough for the whole list to go this way, since OpenCatalogues takes Tape
    // Data Files too.
    if (duplicates->parsed() && std::any_of(files.begin(), files.end(), IsDatabase))
      return DatabaseDuplicates(files, minSize, format);
    if (database && dump->parsed()) return Fail(catalogue + ": the volume dump is made of Tape Data Files; use ls");
    if (!database && ls->parsed() && format != "text")
      return Fail(catalogue + ": a Tape Data File's volume is listed as its volume dump only");
    if (database && import->parsed()) {
      if (readers == nullptr && NeedsLtfsReader(files)) return RunFullProgram("import", argv);
      return DatabaseImport(catalogue, files, readers);
    }
    // From here on `catalogue`, where it is used, is a Tape Data File. A subcommand that takes
    // both kinds must have its database branch above this line, or the database falls through to
    // the table code.
    if (import->parsed()) return Import(catalogue, files, progressOnFlag || (!progressOffFlag && ::isatty(2)), lockWait);
    if (tapes->parsed()) return Tapes(catalogue, FormatNamed(format));
    if (volumes->parsed()) return Volumes(catalogue, tapeNumber, FormatNamed(format));
    if (ls->parsed()) return List(catalogue, tapeNumber, volumeNumber);
    if (searchApp->parsed()) return Search(search);
    if (exportApp->parsed()) return Export(catalogue, tapeNumber, target);
    if (dump->parsed()) return Dump(catalogue, tapeNumber, volumeNumber, target);
    if (note->parsed()) return Note(catalogue, tapeNumber, noteText, lockWait);
    if (stats->parsed()) return Stats(catalogue, FormatNamed(format));
    if (duplicates->parsed()) return Duplicates(files, minSize, FormatNamed(format));
    if (serveApp->parsed()) return readers != nullptr ? readers->serve(serve) : RunFullProgram("serve", argv);
    // Not reached while each subcommand has a branch above; one added without a branch ends as an
    // error and not as success.
    return kExitError;
  }();
  DeleteAllTapes();
  return code;
}

namespace {

// What ended the program, in its own style, and the error status: nothing
// leaves it as an uncaught exception, on any thread.
[[noreturn]] void EndOnException() {
  // The function serves both as the terminate handler and from the catch in ZendrilCliMain. This
  // text stays when there is no current exception, or one that is not a std::exception.
  const char* what = "an unexpected error";
  try {
    // Thrown again so that the handlers below can sort it by type; bad_alloc comes first because
    // it is a std::exception itself.
    if (std::exception_ptr caught = std::current_exception()) std::rethrow_exception(caught);
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    // The pointer belongs to the exception object, which the handler around this call still holds
    // when the message is printed.
    what = e.what();
  } catch (...) {
  }
  // Plain fprintf and not Report, whose std::string argument could need memory when memory has
  // just run out.
  std::fprintf(stderr, "zendril-cli: %s\n", what);
  // _Exit skips static destructors and atexit handlers, since other threads may still be using
  // what those would tear down.
  std::_Exit(kExitError);
}

}  // namespace

int ZendrilCliMain(int argc, char** argv, const zendril_cli::ArchiveReaders* readers) {
  // Set before anything else runs, so that it also covers an exception that leaves a thread
  // started later.
  std::set_terminate(EndOnException);
  // An exception on this thread is caught and not left to terminate, so that the stack is surely
  // unwound and the destructors on it run before the message.
  try {
    return RunZendrilCli(argc, argv, readers);
  } catch (...) {
    EndOnException();
  }
}
