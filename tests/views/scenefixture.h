#pragma once
// A scene whose pixels the tests know: a scan of square coloured markers on a board in
// front of the scanner (PTX, written here), and the pinhole projection of a camera that
// looks along +y with +z up, computed here independently of the viewer.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "imagecheck.h"

namespace viewstest {

struct Marker {
  double x = 0, z = 0;  // centre on the board, in the scan's coordinates
  Rgb colour;
};

struct Board {
  std::vector<Marker> markers = {
      {-2.0, 1.0, {255, 0, 0}}, {2.0, 1.0, {0, 255, 0}}, {-2.0, -1.0, {0, 0, 255}}, {1.5, -1.0, {255, 255, 0}}};
  double distance = 10.0;         // the board's y in scan coordinates
  double half = 0.25;             // half the side of a marker
  int side = 26;                  // points along a marker's side
  double tx = 0, ty = 0, tz = 0;  // the scan's translation to global coordinates

  double step() const { return 2.0 * half / (side - 1); }
  // The global position of point (i, j) of marker m.
  void point(const Marker& m, int i, int j, double& x, double& y, double& z) const {
    x = float(m.x - half + i * step()) + tx;
    y = float(distance) + ty;
    z = float(m.z - half + j * step()) + tz;
  }
  void centre(const Marker& m, double& x, double& y, double& z) const { point(m, side / 2, side / 2, x, y, z); }

  // A PTX file: one column per point column of all markers, `side` rows.
  bool write(const std::string& path) const {
    std::ofstream out(path);
    out << markers.size() * side << "\n" << side << "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    out << "1 0 0 0\n0 1 0 0\n0 0 1 0\n" << tx << " " << ty << " " << tz << " 1\n";
    out.precision(9);
    for (const Marker& m : markers)
      for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
          out << m.x - half + i * step() << " " << distance << " " << m.z - half + j * step() << " 0.5 " << m.colour.r
              << " " << m.colour.g << " " << m.colour.b << "\n";
    return bool(out);
  }
  int points() const { return int(markers.size()) * side * side; }
};

// A camera at a global position looking along +y, +z up.
struct Shot {
  double x = 0, y = 0, z = 0;
  double fovDegrees = 60.0;
  int width = 160, height = 120;

  // The pixel (x right, y down from the top) of a global point.
  void pixelOf(double gx, double gy, double gz, int& px, int& py) const {
    const double t = std::tan(fovDegrees * 3.14159265358979323846 / 360.0), aspect = double(width) / height;
    const double forward = gy - y, ndcX = (gx - x) / forward / t, ndcY = (gz - z) / forward / (t / aspect);
    px = int(std::floor((ndcX + 1.0) / 2.0 * width));
    py = int(std::floor((1.0 - ndcY) / 2.0 * height));
  }
};

}  // namespace viewstest
