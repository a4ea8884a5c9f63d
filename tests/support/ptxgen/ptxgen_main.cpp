// ptxgen OUT.ptx [--columns N] [--rows N] [--color] [--scans N] [--yaw DEG]: writes a test scan.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ptxgen.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.ptx [--columns N] [--rows N] [--color] [--scans N] [--yaw DEG]\n", argv[0]);
    return 2;
  }
  ptxgen::Options o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that lacks its value falls through to the last branch and is reported as unknown.
    const bool hasValue = i + 1 < argc;
    if (a == "--color") {
      o.color = true;
    } else if (a == "--columns" && hasValue) {
      // strtoul gives 0 for text that is not a number, so "--columns abc" ends at the zero check
      // after the loop.
      o.columns = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--rows" && hasValue) {
      o.rows = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--scans" && hasValue) {
      // Zero is accepted here, because writePtx raises it to one scan.
      o.scans = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--yaw" && hasValue) {
      o.yawDegrees = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  // Checked after the loop so that it covers the options in whatever order they came.
  if (o.columns == 0 || o.rows == 0) {
    std::fprintf(stderr, "columns and rows must be at least 1\n");
    return 2;
  }
  if (!ptxgen::writePtx(argv[1], o)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
