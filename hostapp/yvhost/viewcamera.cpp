/*
 * Turns a camera text into a choice, and later that choice into a position, a unit viewing
 * direction and an up vector. Parsing needs no scene, so a bad text is refused before any scan
 * data is required. The box presets share one fitting routine, while the scanner preset reads the
 * first registration matrix and an explicit eye is used as given. Parsing also rejects degenerate
 * directions, which the later normalisation relies on.
 */
#include "viewcamera.h"

#include <charconv>
#include <cmath>

namespace yvhost {
namespace {

using V = Vec3d<double>;

constexpr double kPi = 3.14159265358979323846;
// The overview looks from the -x, -y corner, down at about 26 degrees.
constexpr V kOverviewDirection{1.0, 1.0, -0.7};
// Room around the framed box.
constexpr double kMargin = 1.05;

V minus(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V along(const V& from, const V& d, double t) { return {from.x + d.x * t, from.y + d.y * t, from.z + d.z * t}; }
double length(const V& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
V cross(const V& a, const V& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(const V& v) {
  const double n = length(v);
  return {v.x / n, v.y / n, v.z / n};
}

// "x,y,z": three finite numbers.
std::optional<V> point(const std::string& text) {
  double v[3];
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (p == end || *p++ != ',')) return std::nullopt;
    // from_chars takes no leading space or plus sign and ignores the locale, but it does accept
    // "inf" and "nan", hence the finiteness test.
    const auto [next, error] = std::from_chars(p, end, v[i]);
    if (error != std::errc() || !std::isfinite(v[i])) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return V{v[0], v[1], v[2]};
}

std::vector<std::string> split(const std::string& text, char separator) {
  // Starting with one part means that empty pieces are kept: "a::b" gives three parts, the middle
  // one empty.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

double dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Along -direction from the box's centre, as near as keeps its eight corners in the view.
CameraAim framing(const Box& box, const V& direction, const V& up, double aspect, double fieldOfViewDegrees) {
  // Direction and up must not be parallel, or the cross product is zero and unit divides by zero;
  // both callers pass fixed pairs that are not.
  const V d = unit(direction), right = unit(cross(d, up)), upright = cross(right, d);
  V centre{0, 0, 0}, half{10, 10, 10};  // no points: a view of the origin
  if (!box.empty()) {
    centre = {(box.lo[0] + box.hi[0]) / 2, (box.lo[1] + box.hi[1]) / 2, (box.lo[2] + box.hi[2]) / 2};
    half = minus(V{box.hi[0], box.hi[1], box.hi[2]}, centre);
  }
  // Dividing by 360 rather than 180 halves the angle: 60 degrees across gives tan 30, about 0.577,
  // and an aspect of 2 halves that for the height.
  const double across = std::tan(fieldOfViewDegrees * kPi / 360.0), upwards = across / aspect;
  // A lower limit, so that a box of a single point does not put the eye on the point itself.
  double distance = 0.1;
  for (int corner = 0; corner < 8; ++corner) {
    const V v{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y, corner & 4 ? half.z : -half.z};
    // In view when |sideways| <= (distance + depth) * tan(half angle).
    const double depth = dot(v, d);
    // The in-view condition solved for distance. From the top, with half sizes of 10, 60 degrees
    // and aspect 1, an upper corner has depth -10 and needs 10 / 0.577 + 10, about 27.3; the
    // margin makes it 28.7.
    distance = std::fmax(distance, std::fabs(dot(v, right)) / across - depth);
    distance = std::fmax(distance, std::fabs(dot(v, upright)) / upwards - depth);
  }
  distance *= kMargin;
  return {along(centre, d, -distance), d, up};
}

}  // namespace

std::optional<CameraChoice> parseCamera(const std::string& text, std::string* why) {
  CameraChoice choice;
  if (text == "overview") return choice;
  if (text == "top") {
    choice.kind = CameraChoice::Kind::Top;
    return choice;
  }
  if (text == "scanner") {
    choice.kind = CameraChoice::Kind::Scanner;
    return choice;
  }
  const std::vector<std::string> parts = split(text, ':');
  // Two parts keep the default up direction; a third part that does not parse empties it and fails
  // the check below.
  std::optional<V> eye, target, up = choice.up;
  if (parts.size() == 2 || parts.size() == 3) {
    eye = point(parts[0]);
    target = point(parts[1]);
    if (parts.size() == 3) up = point(parts[2]);
  }
  if (!eye || !target || !up) {
    *why = text + " is neither overview, top, scanner nor EX,EY,EZ:TX,TY,TZ[:UX,UY,UZ]";
    return std::nullopt;
  }
  const V direction = minus(*target, *eye);
  if (length(direction) < 1e-6) {
    *why = "the eye and the target are the same point";
    return std::nullopt;
  }
  // The length is the sine of the angle times the length of up, so a zero up vector fails too.
  // "0,0,5:0,0,0" looks straight down along the default up and is refused unless a third part
  // gives another.
  if (length(cross(unit(direction), *up)) < 1e-6) {
    *why = "the up direction is not across the viewing direction";
    return std::nullopt;
  }
  choice.kind = CameraChoice::Kind::Eye;
  choice.eye = *eye;
  choice.target = *target;
  choice.up = *up;
  return choice;
}

std::optional<CameraAim> aimCamera(const CameraChoice& choice, const SceneExtent& scene, double aspect,
                                   double fieldOfViewDegrees) {
  switch (choice.kind) {
    case CameraChoice::Kind::Overview:
      return framing(scene.box, kOverviewDirection, V{0, 0, 1}, aspect, fieldOfViewDegrees);
    case CameraChoice::Kind::Top: return framing(scene.box, V{0, 0, -1}, V{0, 1, 0}, aspect, fieldOfViewDegrees);
    case CameraChoice::Kind::Scanner: {
      if (scene.scanners.empty()) return std::nullopt;
      const Mat4d<double>& m = scene.scanners.front();
      V x{m[0], m[1], 0.0};  // the scan's x axis, level
      // A vertical x axis has no level part to normalise, so the view falls back to +y.
      if (length(x) < 1e-9) x = {0, 1, 0};
      return CameraAim{{m[12], m[13], m[14]}, unit(x), {0, 0, 1}};
    }
    case CameraChoice::Kind::Eye: return CameraAim{choice.eye, unit(minus(choice.target, choice.eye)), choice.up};
  }
  return std::nullopt;
}

}  // namespace yvhost
