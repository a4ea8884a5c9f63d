#pragma once
// Realistic PTX test scans: a scanner in a box-shaped room (walls, floor, ceiling) with a
// box and a sphere in it, sweeping columns of rows over the full horizon and most of the
// vertical range. Rays that hit nothing within the range, or that fall into the open
// "window" in one wall, give cells without return (0 0 0). The scan is registered with a
// transformation that rotates about z and translates.
#include <cstdint>
#include <string>

namespace ptxgen {

struct Options {
  std::uint32_t columns = 64;
  std::uint32_t rows = 48;
  bool color = false;
  double yawDegrees = 30.0;               // the registration's rotation about z
  double tx = 10.0, ty = -4.0, tz = 1.5;  // and its translation
  double maxRange = 30.0;                 // rays beyond it have no return
  unsigned scans = 1;                     // scans in the file, each turned a bit further
};

// Writes the file; false when it cannot be written.
bool writePtx(const std::string& path, const Options& options);

// What the generator puts in a cell (for tests that compare): the point in scan
// coordinates (0 0 0 without return), the intensity in [0, 1] and the colour.
struct Cell {
  double x = 0, y = 0, z = 0;
  double intensity = 0;
  int r = 0, g = 0, b = 0;
  bool hit = false;
};
Cell cellAt(const Options& options, std::uint32_t column, std::uint32_t row);

}  // namespace ptxgen
