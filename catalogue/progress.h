// What a long operation (a file command, the search) tells the user while it
// runs: the four text lines of the operation dialog. The readers,
// writers and the search take a Progress so that they run without a window in
// tests and benchmarks.
#pragma once

#include <string_view>

// The four lines, top to bottom: what runs, the tape, the volume, the count.
inline constexpr int kProgressWhat = 200;
inline constexpr int kProgressTape = 201;
inline constexpr int kProgressVolume = 202;
inline constexpr int kProgressCount = 203;

class Progress {
 public:
  virtual ~Progress() = default;
  // Replaces the text of line `id` (kProgressWhat to kProgressCount).
  virtual void Line(int id, std::string_view text) = 0;
};

// For callers that show nothing.
class NoProgress final : public Progress {
 public:
  void Line(int, std::string_view) override {}
};
