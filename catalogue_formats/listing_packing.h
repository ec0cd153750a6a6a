// The packing of a listing's entry lines while the reader goes on through
// the text: the crew of threads that packs runs of lines, and the volumes of
// the tape under construction that wait for their runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "catalogue/progress.h"
#include "catalogue/records.h"
#include "catalogue_formats/listing_entries.h"
#include "catalogue_formats/read_result.h"

namespace listing_reading {

// The threads a listing read may pack on besides its own (SetListingPackingThreads).
unsigned PackingThreads();

// A few threads that pack runs while the reader goes on through the file.
// Without threads (or for a short run) a run is packed where it is handed in.
class PackingCrew {
 public:
  PackingCrew() = default;
  ~PackingCrew();

  void Pack(EntryRun& run);
  bool Done(const EntryRun& run);
  void Wait(const EntryRun& run);

 private:
  void Start();
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<EntryRun*> queue_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  bool stop_ = false;
};

// The volumes of the tape under construction whose entries are being packed.
// The reader hands in each volume's entry lines as it passes them; the
// volumes are completed in their order (table made once at its final size,
// progress lines, the shared entryFields), each once its runs are packed.
class VolumeFiller {
 public:
  VolumeFiller(TapeRecord& tape, Progress& progress) : tape_(tape), progress_(progress) {}

  void BeginVolume(int index) {
    const std::size_t next = runBase_ + runs_.size();
    volumes_.push_back({index, next, next});
  }

  void AddLine(std::string_view line) {
    if (open_ == nullptr) {
      open_ = NewRun();
      ++volumes_.back().runEnd;
    }
    open_->lines.push_back(line);
  }

  // A run of whole lines of text in memory (EntryRun::block), to the crew at once.
  void AddBlock(std::string_view block) {
    CloseRun();
    EntryRun* run = NewRun();
    ++volumes_.back().runEnd;
    run->block = block;
    crew_.Pack(*run);
  }

  // The lines handed in so far go to the crew. Called at the end of each
  // volume and before the text fills a buffer again.
  void CloseRun() {
    if (open_ == nullptr) return;
    EntryRun* run = open_;
    open_ = nullptr;
    crew_.Pack(*run);
  }

  // Before the text reuses a buffer: the runs of lines from it must be
  // packed. Those were all handed in by the previous call.
  void BeforeReuse();

  // Completes the volumes whose runs are packed, in order, and at most
  // kMostPending behind the reader; `all` completes every volume handed in.
  // Returns kRead, or kTooManyEntries for a volume of more entries than a
  // table holds.
  ReadStatus Complete(bool all);

  // The entry lines left out of the volumes completed so far, as too deep.
  int leftOut() const { return deep_; }

 private:
  struct Pending {
    int index;
    std::size_t runBegin, runEnd;  // its runs, numbered from the first handed in
  };
  // Runs handed in and not yet completed, beyond which the reader waits.
  static constexpr std::size_t kMostPending = 32;

  EntryRun* NewRun();
  void Recycle();
  ReadStatus CompleteVolume(const Pending& pending);

  TapeRecord& tape_;
  Progress& progress_;
  int deep_ = 0;
  std::deque<std::unique_ptr<EntryRun>> runs_;  // handed in, not yet completed
  std::vector<std::unique_ptr<EntryRun>> spare_;
  // Declared after the runs, so that its threads end before the runs go.
  PackingCrew crew_;
  std::size_t runBase_ = 0;       // the number of runs_.front()
  std::size_t settled_ = 0;       // runs known to be packed: all below this
  std::size_t settleBefore_ = 0;  // runs handed in by the last BeforeReuse
  EntryRun* open_ = nullptr;      // the run lines are added to
  std::deque<Pending> volumes_;
};

}  // namespace listing_reading
