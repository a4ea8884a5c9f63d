#pragma once
// The progress line on a terminal: the innermost running piece of work with its percentage,
// rate and time left (or the time so far, when its end is not known), redrawn at most ten
// times a second and cleared when the work ends or other output needs the line. Not
// thread-safe: its owner (Terminal) serialises the calls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace yvhost {

struct ProgressState {
  std::string text;
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0: the end is not known
  bool bytes = false;       // the rate is a data rate
  double seconds = 0;       // since the work began
};

// "Reading big.ptx  42%  118.3 MB/s  5 s left", or "Installing Greeter...  3 s".
std::string formatProgress(const ProgressState& state);

class ProgressLine {
 public:
  static constexpr std::uint64_t kRedrawMilliseconds = 100;
  using Clock = std::function<std::uint64_t()>;  // milliseconds, monotonic
  using Writer = std::function<void(const std::string&)>;

  ProgressLine(Writer write, Clock clock) : write_(std::move(write)), clock_(std::move(clock)) {}

  void began(const void* id, std::string text, std::uint64_t total, bool bytes);
  void moved(const void* id, std::uint64_t done);
  void ended(const void* id);
  // Takes the line off the terminal (before other output); the next move draws it again.
  void clear();

 private:
  struct Work {
    const void* id;
    std::string text;
    std::uint64_t total;
    bool bytes;
    std::uint64_t started;
    std::uint64_t done = 0;
  };
  void drawIfDue();

  Writer write_;
  Clock clock_;
  std::vector<Work> work_;
  bool shown_ = false;
  std::uint64_t lastDraw_ = 0;
};

}  // namespace yvhost
