// The packing crew's threads, and the completion of the volumes of a listing
// in their order once their runs of entry lines are packed.
#include "catalogue_formats/listing_packing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "catalogue/fatal_messages.h"
#include "catalogue/tables.h"
#include "catalogue_formats/listing_reader.h"
#include "platform/processors/processors.h"

namespace listing_reading {
namespace {

// More threads gain little: a text in memory hands its volumes out as fast
// as eight can pack them (a file read line by line, as fast as four).
constexpr unsigned kMostPackingThreads = 8;

unsigned DefaultPackingThreads() {
  const unsigned processors = AllowedProcessors();
  return processors > 1 ? std::min(processors - 1, kMostPackingThreads) : 0;
}

std::atomic<unsigned> packingThreads{DefaultPackingThreads()};

}  // namespace

unsigned PackingThreads() { return packingThreads.load(std::memory_order_relaxed); }

// The flag is set under the lock, so that a worker about to wait cannot miss it. Workers empty the
// queue before they leave, so queued runs and their text must live until the joins are over.
PackingCrew::~PackingCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PackingCrew::Pack(EntryRun& run) {
  if (!run.Short()) Start();
  if (threads_.empty() || run.Short()) {
    PackRun(run);
    run.done = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(&run);
  }
  wake_.notify_one();
}

// Taking the lock also makes the records written by a worker visible to the caller once done is
// true.
bool PackingCrew::Done(const EntryRun& run) {
  std::lock_guard<std::mutex> lock(mutex_);
  return run.done;
}

// The run must have been handed to Pack before, or this never returns.
void PackingCrew::Wait(const EntryRun& run) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&run] { return run.done; });
}

// Set first, started_ keeps a start that failed from being tried again for the next run.
void PackingCrew::Start() {
  if (started_) return;
  started_ = true;
  const unsigned wanted = packingThreads.load(std::memory_order_relaxed);
  try {
    while (threads_.size() < wanted) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // As many as could be had; with none, runs are packed in place.
  }
}

void PackingCrew::Work() {
  for (;;) {
    EntryRun* run = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Reached with an empty queue only when stopping; a stop with work still queued goes on
      // packing.
      if (queue_.empty()) return;
      run = queue_.front();
      queue_.pop_front();
    }
    // Packed outside the lock, so that other workers and the reading thread can go on.
    PackRun(*run);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      run->done = true;
    }
    finished_.notify_all();
  }
}

// Waits one call behind: if the last call left settleBefore_ at 5 and three runs followed, this
// one waits for the runs up to 4 and sets it to 8. Runs 5 to 7 may still be read by workers, so
// their text must stay until the next call.
void VolumeFiller::BeforeReuse() {
  CloseRun();
  for (; settled_ < settleBefore_; ++settled_) crew_.Wait(*runs_[settled_ - runBase_]);
  settleBefore_ = runBase_ + runs_.size();
}

// Completes volumes strictly from the front. Unless it has to wait, it stops at the first run not
// yet packed, so kRead does not mean that no volumes are left.
ReadStatus VolumeFiller::Complete(bool all) {
  while (!volumes_.empty()) {
    const Pending& volume = volumes_.front();
    const bool waitForIt = all || runs_.size() > kMostPending;
    for (std::size_t r = volume.runBegin; r < volume.runEnd; ++r) {
      EntryRun& run = *runs_[r - runBase_];
      if (waitForIt) {
        crew_.Wait(run);
      } else if (!crew_.Done(run)) {
        return ReadStatus::kRead;
      }
    }
    if (const ReadStatus status = CompleteVolume(volume); status != ReadStatus::kRead) return status;
    // Recycle takes the front run, which fits because volumes hold their runs in order. The volume
    // is popped last, as the loop still reads it.
    for (std::size_t r = volume.runBegin; r < volume.runEnd; ++r) Recycle();
    volumes_.pop_front();
  }
  return ReadStatus::kRead;
}

EntryRun* VolumeFiller::NewRun() {
  std::unique_ptr<EntryRun> run;
  if (!spare_.empty()) {
    run = std::move(spare_.back());
    spare_.pop_back();
    run->lines.clear();
    run->block = {};
    run->done = false;
  } else {
    run = std::make_unique<EntryRun>();
  }
  runs_.push_back(std::move(run));
  return runs_.back().get();
}

// Raising runBase_ with each run removed keeps r - runBase_ the right index for the runs that
// remain.
void VolumeFiller::Recycle() {
  std::free(runs_.front()->records);
  runs_.front()->records = nullptr;
  spare_.push_back(std::move(runs_.front()));
  runs_.pop_front();
  ++runBase_;
  settled_ = std::max(settled_, runBase_);
}

ReadStatus VolumeFiller::CompleteVolume(const Pending& pending) {
  VolumeRecord* volumes = tape_.volumes;
  VolumeRecord& volume = volumes[pending.index];
  std::size_t count = 0;
  for (std::size_t r = pending.runBegin; r < pending.runEnd; ++r) {
    const EntryRun& run = *runs_[r - runBase_];
    // A block the packing could not have is a failed allocation.
    if (run.records == nullptr) FatalError(kMsgEntryTableOpen);
    count += run.count;
    deep_ += run.deep;
  }
  // Packing stops one past the largest table, and so does the count shown.
  count = std::min(count, static_cast<std::size_t>(kMaxEntries) + 1);
  progress_.Line(kProgressVolume, volume.title);
  progress_.Line(kProgressCount, std::to_string(count) + " Files and Directories loading");
  if (pending.runEnd - pending.runBegin == 1) {
    // The usual volume, packed in one run: its block becomes the table.
    EntryRun& run = *runs_[pending.runBegin - runBase_];
    if (!AdoptEntryTable(volume, run.records, static_cast<int>(count))) return ReadStatus::kTooManyEntries;
    // The volume owns the block now; without this, Recycle would free the table in use.
    run.records = nullptr;
    if (count > 0) entryFields = run.last;
  } else {
    if (!CreateEntryTable(volume, static_cast<int>(count))) return ReadStatus::kTooManyEntries;
    DirFileRecord* next = volume.entries;
    for (std::size_t r = pending.runBegin; r < pending.runEnd; ++r) {
      const EntryRun& run = *runs_[r - runBase_];
      if (run.count == 0) continue;
      std::memcpy(next, run.records, run.count * sizeof(DirFileRecord));
      next += run.count;
      // The shared entryFields ends up with the last entry, as after any reader.
      entryFields = run.last;
    }
  }
  volume.entryCount = static_cast<std::uint16_t>(count);
  return ReadStatus::kRead;
}

}  // namespace listing_reading

// A crew reads the number once, at its first long run, so a change does not reach crews already
// started. 0 makes later crews pack in place.
void SetListingPackingThreads(unsigned most) {
  listing_reading::packingThreads.store(std::min(most, listing_reading::kMostPackingThreads),
                                        std::memory_order_relaxed);
}
