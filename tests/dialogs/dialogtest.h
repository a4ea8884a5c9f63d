#pragma once
// Helpers of the dialogs suite: rendered pictures kept as build artefacts and read back
// with libpng, pixel regions, and dialog units in pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/drawing.h"
#include "platform/gdi.h"
#include "platform/icon.h"
#include "platform/window.h"
#include "testsupport.h"
#include "ziptest.h"

namespace dialogtest {

using yvplatform::IconImage;

// Where the rendered pictures stay for a person to look at (build/<preset>/artefacts/dialogs).
inline std::string artefact(const std::string& name) {
  const char* dir = std::getenv("YV_ARTEFACTS_DIR");
  const std::string folder = dir ? dir : yvtest::binDir() + "/artefacts";
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

// Renders the window into the artefact file and decodes that file again.
inline IconImage render(CWnd& window, const std::string& name) {
  const std::string path = artefact(name);
  std::string problem;
  EXPECT_TRUE(yvplatform::renderWindowToPng(window, path, &problem)) << problem;
  const ziptest::Bytes png = ziptest::readFile(path);
  std::optional<IconImage> image = yvplatform::decodePng(png.data(), png.size());
  EXPECT_TRUE(image.has_value()) << path;
  return image.value_or(IconImage());
}

struct Rgb {
  int r, g, b;
};

inline Rgb at(const IconImage& image, int x, int y) {
  const std::uint32_t p = image.pixel(x, y);
  return Rgb{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF)};
}

inline bool anyPixel(const IconImage& image, const RECT& r, const std::function<bool(Rgb)>& test) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (test(at(image, x, y))) return true;
  return false;
}

inline bool allPixels(const IconImage& image, const RECT& r, const std::function<bool(Rgb)>& test) {
  return !anyPixel(image, r, [&](Rgb c) { return !test(c); });
}

inline std::function<bool(Rgb)> near(int r, int g, int b, int tolerance = 40) {
  return [=](Rgb c) { return std::abs(c.r - r) + std::abs(c.g - g) + std::abs(c.b - b) <= tolerance; };
}

inline bool isGrey(Rgb c) { return c.r == c.g && c.g == c.b; }

// The dialog-unit base of the dialogs' font ("MS Shell Dlg" 8 pt, drawn in DejaVu Sans).
inline SIZE baseUnits() { return yvplatform::dialogBaseUnits(GetStockObject(DEFAULT_GUI_FONT)); }

inline int mulDiv(int v, int n, int d) { return (v * n + d / 2) / d; }

// A template rectangle (x, y, width, height in dialog units) in pixels.
inline RECT dialogRect(int x, int y, int w, int h) {
  const SIZE b = baseUnits();
  const int left = mulDiv(x, b.cx, 4), top = mulDiv(y, b.cy, 8);
  return RECT{left, top, left + mulDiv(w, b.cx, 4), top + mulDiv(h, b.cy, 8)};
}

inline RECT offset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// A child window's rectangle in its parent's client coordinates.
inline RECT placeOf(const CWnd& child) {
  RECT r;
  child.GetWindowRect(&r);
  child.GetParent()->ScreenToClient(&r);
  return r;
}

}  // namespace dialogtest
