#pragma once
// Small helpers shared by the test suites.
#include <time.h>

#include <cstdlib>
#include <string>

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
