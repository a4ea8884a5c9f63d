#pragma once
// Small helpers shared by the test suites.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace yvtest {

// Folder of the built libraries and programs (set by ctest; defaults to the test's folder).
inline std::string binDir() {
  const char* d = std::getenv("YV_BIN_DIR");
  return d ? d : ".";
}

// Root of the source tree (set by ctest).
inline std::string sourceDir() {
  const char* d = std::getenv("YV_SOURCE_DIR");
  return d ? d : ".";
}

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

}  // namespace yvtest
