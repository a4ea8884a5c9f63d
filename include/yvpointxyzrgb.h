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
  // Internal: the given coordinates with a colour group as records store it (red, green,
  // blue, flags; without the colour flag the first two bytes hold the intensity).
  static YVPointXYZRGB withColorGroup(double x, double y, double z, const std::uint8_t* group) noexcept {
    if ((group[3] & ColorFlag) != 0) return YVPointXYZRGB(x, y, z, group[0], group[1], group[2]);
    const unsigned grey = static_cast<unsigned>(group[0] | (group[1] << 8)) >> IntensityShift;
    const unsigned char level = static_cast<unsigned char>(grey > 255 ? 255 : grey);
    return YVPointXYZRGB(x, y, z, level, level, level);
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
  static constexpr std::uint8_t ColorFlag = 1;

  template <class P, class R>
  void assign(const P& position, const R& record) noexcept {
    *this = withColorGroup(position.x, position.y, position.z, record.data() + R::ColorOffset);
  }

  double x_ = 0;
  double y_ = 0;
  double z_ = 0;
  unsigned char r_ = 0;
  unsigned char g_ = 0;
  unsigned char b_ = 0;
};

}  // namespace YV_1_1
