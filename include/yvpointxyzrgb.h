#pragma once
// The API's point: global coordinates in double precision and a colour (or the grey level
// of a point without colour). A value type; the default is all zero.
#include <cstdint>

#include "platform/export.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YV_API YVPointXYZRGB {
 public:
  YVPointXYZRGB() noexcept = default;
  YVPointXYZRGB(double x, double y, double z, unsigned char r, unsigned char g, unsigned char b) noexcept
      : x_(x), y_(y), z_(z), r_(r), g_(g), b_(b) {}
  // A scan record as it stands (its coordinates widened, no transformation).
  explicit YVPointXYZRGB(const ScanPtColor<Vec3d<float>>& record) noexcept { assign(record.getPosition(), record); }

  // Internal: a double record as it stands.
  static YVPointXYZRGB fromScanPoint(const ScanPtColor<Vec3d<double>>& record) noexcept {
    YVPointXYZRGB p;
    p.assign(record.getPosition(), record);
    return p;
  }
  // Internal: a record's colour with the given coordinates.
  template <class C>
  static YVPointXYZRGB withColorOf(const ScanPtColor<Vec3d<C>>& record, double x, double y, double z) noexcept {
    YVPointXYZRGB p;
    p.assign(Vec3d<double>(x, y, z), record);
    return p;
  }

  double getX() { return x_; }
  double getY() { return y_; }
  double getZ() { return z_; }
  unsigned char getR() { return r_; }
  unsigned char getG() { return g_; }
  unsigned char getB() { return b_; }

  // Coordinates equal when neither is less than the other; colours exactly.
  bool operator==(const YVPointXYZRGB& o) const noexcept {
    return detail::componentEqual(x_, o.x_) && detail::componentEqual(y_, o.y_) && detail::componentEqual(z_, o.z_) &&
           r_ == o.r_ && g_ == o.g_ && b_ == o.b_;
  }
  // By x, then y, then z; colour does not count.
  bool operator<(const YVPointXYZRGB& o) const noexcept {
    if (x_ < o.x_) return true;
    if (o.x_ < x_) return false;
    if (y_ < o.y_) return true;
    if (o.y_ < y_) return false;
    return z_ < o.z_;
  }

  // A record without colour holds a 16-bit intensity; its grey level is intensity / 8, at
  // most 255.
  static constexpr unsigned IntensityShift = 3;

 private:
  template <class P, class R>
  void assign(const P& position, const R& record) noexcept {
    x_ = position.x;
    y_ = position.y;
    z_ = position.z;
    if (record.hasColor()) {
      r_ = record.red();
      g_ = record.green();
      b_ = record.blue();
    } else {
      const unsigned grey = record.getIntensity() >> IntensityShift;
      r_ = g_ = b_ = static_cast<unsigned char>(grey > 255 ? 255 : grey);
    }
  }

  double x_ = 0;
  double y_ = 0;
  double z_ = 0;
  unsigned char r_ = 0;
  unsigned char g_ = 0;
  unsigned char b_ = 0;
};

}  // namespace YV_1_1
