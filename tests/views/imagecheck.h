#pragma once
// Reading the views' images back with independent decoders (libpng, libjpeg, a Python
// reader of PNG and BMP) and looking for colours in regions of them.
#include <cstdint>
#include <string>
#include <vector>

namespace viewstest {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Pixels as RGB, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const std::size_t i = (std::size_t(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// False when the file is not one of its kind.
bool decodePng(const std::string& path, Picture& out);
bool decodeJpeg(const std::string& path, Picture& out);
// The Python reader: width and height, then the pixels asked for (PNG or BMP).
bool decodeWithPython(const std::string& path, const std::vector<std::pair<int, int>>& pixels, int& width, int& height,
                      std::vector<Rgb>& colours);

bool near(const Rgb& a, const Rgb& b, int tolerance);
// Whether a pixel within `radius` of (x, y) has the colour (within tolerance per channel).
// llvmpipe may round differently with another thread count: compare by region.
bool colourNear(const Picture& p, int x, int y, const Rgb& colour, int radius = 2, int tolerance = 12);
// The share of pixels of a rectangle that have the colour.
double shareOf(const Picture& p, int x0, int y0, int x1, int y1, const Rgb& colour, int tolerance = 12);

}  // namespace viewstest
