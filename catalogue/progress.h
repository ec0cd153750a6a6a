// What a long operation (a file command, the search) tells the user while it
// runs: the four text lines (200 to 203) of the operation dialog. The readers,
// writers and the search take a Progress so that they run without a window in
// tests and benchmarks.
#pragma once

#include <string_view>

class Progress {
 public:
  virtual ~Progress() = default;
  // Replaces the text of line `id` (200 to 203).
  virtual void Line(int id, std::string_view text) = 0;
};

// For callers that show nothing.
class NoProgress final : public Progress {
 public:
  void Line(int, std::string_view) override {}
};
