#pragma once
// Small helpers shared by the test suites.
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

}  // namespace yvtest
