// Start Search in the real search dialog, through the operation dialog and
// its progress lines, until the results window is shown (Qt's offscreen
// platform), against SearchTables alone over the same catalogue in the same
// run: 64 tapes x 64 volumes x 3,850 entries (15.8 million), a text with a
// few hundred hits.
//
// Ratio printed at the end (target): through the dialog / search alone <= 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>
#include <string>

#include "bench/support/generated_catalogue.h"
#include "catalogue/entry_packing.h"
#include "catalogue/tables.h"
#include "catalogue_files/program_state.h"
#include "catalogue_windows/resources/resource_ids.h"
#include "catalogue_windows/resources/resources.h"
#include "catalogue_search/catalogue_search.h"
#include "catalogue_windows/search_dialog.h"
#include "catalogue_windows/winmain.h"
#include "platform/window/window_layer.h"
#include "platform/window/window_testing.h"

namespace {

constexpr int kTapes = 64;
constexpr int kVolumes = 64;
constexpr int kEntries = kMaxEntries;
constexpr char kText[] = "ZQX";  // in one name of about 50,000
double medianRatio = 0;  // dialog / alone, the median of the pairs

DirFileRecord Packed(const char* name, int level, bool isDir, unsigned serial) {
  DirFileFields fields = generated_catalogue::Named(name, level, isDir);
  fields.size = isDir ? 0 : serial % 100000;
  fields.month = static_cast<std::uint8_t>(1 + serial % 12);
  fields.day = static_cast<std::uint8_t>(1 + serial % 28);
  fields.year = static_cast<std::uint8_t>(80 + serial % 30);
  fields.hour = static_cast<std::uint8_t>(1 + serial % 12);
  fields.minute = static_cast<std::uint8_t>(serial % 60);
  DirFileRecord record{};
  PackEntry(fields, record);
  return record;
}

// Directories of 50 files two levels down; every 50,000th file holds the text.
void BuildCatalogue() {
  static const char* const kExtensions[] = {"DOC", "TXT", "EXE", "DAT", "BAK", "C", "H", "LST"};
  unsigned serial = 0;
  generated_catalogue::Build(
      {kTapes, kVolumes, kEntries},
      [](TapeRecord& tape, int t) { std::snprintf(tape.label, sizeof tape.label, "TAPE %d", t); },
      [&](VolumeRecord& volume, int t, int v) {
        volume.number = static_cast<std::int16_t>(v);
        std::snprintf(volume.title, sizeof volume.title, "Volume %d of tape %d", v, t);
        DirFileRecord* entries = volume.entries;
        char name[16];
        for (int k = 0; k < kEntries; ++k, ++serial) {
          if (k % 51 == 0) {
            std::snprintf(name, sizeof name, "DIR%05u", serial % 100000);
            entries[k] = Packed(name, k % 510 == 0 ? 1 : 2, true, serial);
          } else if (serial % 50000 == 7) {
            std::snprintf(name, sizeof name, "%s%04u.DOC", kText, serial % 10000);
            entries[k] = Packed(name, 3, false, serial);
          } else {
            std::snprintf(name, sizeof name, "F%06u.%s", serial % 1000000, kExtensions[serial % 8]);
            entries[k] = Packed(name, 3, false, serial);
          }
        }
      });
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The search alone, as the dialog runs it but without a window.
double SearchAlone() {
  NoProgress progress;
  const auto start = std::chrono::steady_clock::now();
  if (!AllocSearchArray()) std::abort();
  const SearchOutcome outcome = SearchTables(searchCriteria, 0, searchArray, kSearchArrayRows, progress);
  benchmark::DoNotOptimize(outcome);
  const double seconds = SecondsSince(start);
  FreeSearchArray();
  return seconds;
}

// Each iteration times the search alone and then Start Search clicked in the
// open search dialog until the results window is shown, so that both meet
// the same machine; the iteration's time is the dialog's, the ratio is the
// median of the pairs.
void BM_StartSearchAgainstTheSearchAlone(benchmark::State& state) {
  namespace wt = window_testing;
  std::vector<double> ratios, alone, dialog;
  wt::WhenModal([&](const wt::Modal& modal) {
    HWND window = modal.window;
    wt::TypeText(window, IDC_SEARCH_TEXT, kText);
    // One search first, so that the search alone runs on the criteria exactly
    // as Start Search reads them from the dialog.
    wt::ClickControl(window, CMD_START_SEARCH);
    wt::Pump();
    for (auto _ : state) {
      const std::uint8_t flags = searchCriteria.flags;
      const double searchOnly = SearchAlone();
      const auto start = std::chrono::steady_clock::now();
      wt::ClickControl(window, CMD_START_SEARCH);
      wt::Pump();
      const double throughDialog = SecondsSince(start);
      if (!program.searchResultsOpen || !IsWindowVisible(program.searchResultsWindow) || searchCriteria.flags != flags) {
        state.SkipWithError("no results window");
        break;
      }
      state.SetIterationTime(throughDialog);
      alone.push_back(searchOnly);
      dialog.push_back(throughDialog);
      ratios.push_back(throughDialog / searchOnly);
    }
    wt::ClickControl(window, CMD_EXIT);
  });
  RunSearchDialog(program.mainWindow, kSearchAllTapes);
  if (program.searchResultsOpen) SendMessage(program.searchResultsWindow, WM_COMMAND, CMD_EXIT, 0);
  wt::Pump();
  auto median = [](std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  state.counters["alone_ms"] = 1000 * median(alone);
  state.counters["dialog_ms"] = 1000 * median(dialog);
  state.counters["ratio"] = median(ratios);
  state.counters["hits"] = searchHitCount;
  medianRatio = median(ratios);
}

BENCHMARK(BM_StartSearchAgainstTheSearchAlone)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  program.appInstance = window_testing::StartInstance(ZendrilResources());
  RegisterZendrilClasses(program.appInstance);
  InstallCatalogueHooks();
  program.mainWindow = CreateDialog(program.appInstance, "Tape_List_Dlg", nullptr, nullptr);
  ShowWindow(program.mainWindow, SW_SHOW);
  window_testing::Pump();
  BuildCatalogue();
  std::printf("Measured in process, warm memory: the catalogue built once (%d tapes x %d volumes x %d entries);\n"
              "15 pairs, each the search for \"%s\" alone and then Start Search in the dialog, from the click\n"
              "to the results window shown with every queued message and paint handled (Qt offscreen\n"
              "platform); the ratio is the median of the pairs' ratios.\n",
              kTapes, kVolumes, kEntries, kText);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("Start Search through the dialog / search alone: %.2f (target <= 1.5)\n", medianRatio);
  DestroyWindow(program.mainWindow);
  DeleteAllTapes();
  return 0;
}
