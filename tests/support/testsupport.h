#pragma once
// Small helpers shared by the test suites.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

namespace yvtest {

// Folder of the built libraries and programs, and root of the source tree: the build's own
// paths, so that a suite finds its data from whatever folder it is started in.
inline std::string binDir() { return YV_TEST_BIN_DIR; }
inline std::string sourceDir() { return YV_TEST_SOURCE_DIR; }

// How long a test waits for something that is bound to happen. Generous, because it only
// runs out when a test fails (and sanitizer builds are slow); waits that expect nothing to
// happen pass a short bound of their own.
inline constexpr std::chrono::milliseconds kWaitLimit{5000};

// Polls `condition` until it holds or `within` has passed; returns its last value. The one
// wait of the suites for what another thread does.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds within = kWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Puts the process into a time zone for a scope (setenv + tzset) and restores the one before:
// tests of local time must not depend on the zone they are started in.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* before = std::getenv("TZ");
    hadZone_ = before != nullptr;
    if (hadZone_) before_ = before;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadZone_)
      setenv("TZ", before_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool hadZone_ = false;
  std::string before_;
};

}  // namespace yvtest
