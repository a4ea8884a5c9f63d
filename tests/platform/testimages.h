#pragma once
// What the committed test images hold (written by data/make_test_images.py).
#include <cstdint>
#include <string>

#include "testsupport.h"

namespace yvtest {

inline std::string testDataFile(const std::string& name) { return sourceDir() + "/tests/platform/data/" + name; }

// 0xRRGGBBAA of toolbar image k (16 x 15; pixel (0, 0) transparent).
inline std::uint32_t toolbarColour(int k) {
  static const std::uint32_t colours[] = {0xFF0000FFu, 0x00A000FFu, 0x0000FFFFu};
  return colours[k];
}

}  // namespace yvtest
