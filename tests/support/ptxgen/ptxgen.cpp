/*
 * Generates synthetic laser scans by casting one ray per grid cell from the origin into a fixed
 * scene and writing the results as PTX text. cellAt turns a column and row into a unit direction
 * and passes one Hit through the room, then the box and sphere, which replace it only when they
 * are nearer. writePtx calls cellAt for every cell of every scan and gathers the text in one
 * buffer that it flushes as it grows. Points stay in scan coordinates; rotation and translation
 * appear only in each scan's header.
 */
#include "ptxgen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace ptxgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Hit {
  // Directions have unit length, so t is also the distance from the scanner. Infinity lets the
  // first surface met win.
  double t = std::numeric_limits<double>::infinity();
  int material = 0;  // 0 wall, 1 floor, 2 ceiling, 3 box, 4 sphere
};

// The room: x in [-6, 8], y in [-5, 5], z in [-1.5, 2.5] around the scanner at the origin.
void room(const double d[3], Hit& h) {
  const double lo[3] = {-6, -5, -1.5}, hi[3] = {8, 5, 2.5};
  int face = -1;
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0) continue;
    // From inside the room a ray can leave only through the plane it heads for on each axis, and
    // the nearest of these is the wall hit. For d = (0.8, 0.6, 0) that is min(8 / 0.8, 5 / 0.6) =
    // 8.33, a y wall.
    const double t = (d[a] > 0 ? hi[a] : lo[a]) / d[a];
    if (t > 0 && t < h.t) {
      h.t = t;
      face = a;
    }
  }
  if (face < 0) return;
  const double p[3] = {d[0] * h.t, d[1] * h.t, d[2] * h.t};
  // A window in the +x wall lets rays out: no return there.
  if (face == 0 && d[0] > 0 && std::fabs(p[1]) < 2.5 && p[2] > -1.0 && p[2] < 2.0) {
    h.t = std::numeric_limits<double>::infinity();
    h.material = -1;
    return;
  }
  h.material = face == 2 ? (d[2] > 0 ? 2 : 1) : 0;
}

void box(const double d[3], Hit& h) {
  const double lo[3] = {2, -3, -1.5}, hi[3] = {3.5, -1.5, 0};
  double tmin = 0, tmax = std::numeric_limits<double>::infinity();
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0) continue;
    double t1 = lo[a] / d[a], t2 = hi[a] / d[a];
    if (t1 > t2) std::swap(t1, t2);
    // The ray is inside the box between its last entry and its first exit over the axes. At 45
    // degrees towards -y, x gives 2.83 to 4.95 and y gives 2.12 to 4.24, so the hit is at 2.83.
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
  }
  if (tmin < tmax && tmin > 0 && tmin < h.t) {
    h.t = tmin;
    h.material = 3;
  }
}

void sphere(const double d[3], Hit& h) {
  const double c[3] = {-3, 2.5, -0.5}, r = 1.0;
  const double b = d[0] * c[0] + d[1] * c[1] + d[2] * c[2];
  // Discriminant of t * t - 2 * b * t + |c|^2 - r^2 = 0, which holds only for a unit d. Aimed at
  // the centre, b * b is 15.5 and disc is 1, so t = 3.94 - 1 = 2.94.
  const double disc = b * b - (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - r * r);
  if (disc < 0) return;
  const double t = b - std::sqrt(disc);
  if (t > 0 && t < h.t) {
    h.t = t;
    h.material = 4;
  }
}

void put(std::string& out, double v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
  (void)ec;
  out.append(buf, p);
}

}  // namespace

Cell cellAt(const Options& o, std::uint32_t column, std::uint32_t row) {
  // Columns sweep the horizon, rows the vertical from -60 to +80 degrees.
  const double az = 2 * kPi * (column + 0.5) / o.columns;
  // The half step samples cell centres: with 48 rows the first is at -58.54 degrees and the last
  // at 78.54.
  const double el = (-60.0 + 140.0 * (row + 0.5) / o.rows) * kPi / 180.0;
  const double d[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
  Hit h;
  room(d, h);
  // Material -1 marks the window and must not reach the colour table below.
  if (h.material >= 0) {
    box(d, h);
    sphere(d, h);
  }
  Cell c;
  if (h.material < 0 || !(h.t <= o.maxRange)) return c;
  c.hit = true;
  c.x = d[0] * h.t;
  c.y = d[1] * h.t;
  c.z = d[2] * h.t;
  static const int colors[5][3] = {{200, 190, 170}, {120, 90, 60}, {240, 240, 235}, {30, 90, 200}, {210, 40, 40}};
  c.r = colors[h.material][0];
  c.g = colors[h.material][1];
  c.b = colors[h.material][2];
  // Brighter surfaces, less with range; always inside (0, 1].
  const double albedo = (c.r + c.g + c.b) / (3.0 * 255.0);
  // A wall (albedo 0.73) at 10 of 30 units gets 0.73 * 0.83 = 0.61.
  c.intensity = std::clamp(albedo * (1.0 - 0.5 * h.t / o.maxRange), 0.01, 1.0);
  return c;
}

bool writePtx(const std::string& path, const Options& o) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  std::string out;
  out.reserve(1 << 20);
  for (unsigned s = 0; s < std::max(1u, o.scans); ++s) {
    const double yaw = (o.yawDegrees + 15.0 * s) * kPi / 180.0, cs = std::cos(yaw), sn = std::sin(yaw);
    out += std::to_string(o.columns) + "\n" + std::to_string(o.rows) + "\n";
    // Scanner position and axes (in global coordinates), then the row-vector transformation.
    out += std::to_string(o.tx + s) + " " + std::to_string(o.ty) + " " + std::to_string(o.tz) + "\n";
    out += std::to_string(cs) + " " + std::to_string(sn) + " 0\n";
    out += std::to_string(-sn) + " " + std::to_string(cs) + " 0\n";
    out += "0 0 1\n";
    // Points are row vectors, so the translation is the last row. With the default options, (1, 0,
    // 0) maps to (10.866, -3.5, 1.5).
    const double m[16] = {cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, o.tx + s, o.ty, o.tz, 1};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (c) out += ' ';
        put(out, m[4 * r + c]);
      }
      out += '\n';
    }
    for (std::uint32_t col = 0; col < o.columns; ++col) {
      for (std::uint32_t row = 0; row < o.rows; ++row) {
        const Cell c = cellAt(o, col, row);
        if (!c.hit) {
          // Cells without return still need a line, since a reader finds a cell by its position in
          // the column and row order.
          out += o.color ? "0 0 0 0.5 0 0 0\n" : "0 0 0 0.5\n";
        } else {
          put(out, c.x);
          out += ' ';
          put(out, c.y);
          out += ' ';
          put(out, c.z);
          out += ' ';
          put(out, c.intensity);
          if (o.color) out += ' ' + std::to_string(c.r) + ' ' + std::to_string(c.g) + ' ' + std::to_string(c.b);
          out += '\n';
        }
        if (out.size() > (1u << 20)) {
          if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) return false;
          out.clear();
        }
      }
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) return false;
  // The deleter drops the result of fclose, so flushing here is what reports a late write error.
  return std::fflush(f.get()) == 0;
}

}  // namespace ptxgen
