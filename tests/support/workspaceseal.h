#pragma once
// Resealing a workspace file whose text a test (or a fuzz harness) changed on purpose.
#include <charconv>
#include <string>

#include "uzlib/pointset.h"

namespace yvtest {

// A workspace file's text with its checksum line made to fit again (after a change made on
// purpose).
inline std::string resealed(std::string text) {
  const std::size_t last = text.rfind("checksum ");
  if (last != std::string::npos) text.resize(last);
  char hex[16];
  const auto end = std::to_chars(hex, hex + 16, uZv7m5p1i3199t0::dataChecksum(text.data(), text.size()), 16).ptr;
  return text + "checksum " + std::string(std::size_t(16 - (end - hex)), '0') + std::string(hex, end) + "\n";
}

}  // namespace yvtest
