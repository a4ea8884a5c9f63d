#include <cmath>
#include <mutex>

#include "yvvaluetypes.h"

namespace YV_1_1 {

double UnitNormalTable::s_entries[UnitNormalTable::Size];

void UnitNormalTable::build() noexcept {
  static std::once_flag once;
  std::call_once(once, [] {
    for (unsigned i = 0; i < Size; ++i) {
      int a = static_cast<int>(i >> 7);
      int b = static_cast<int>(i & 0x7F);
      if (a + b >= 127) {
        a = 127 - a;
        b = 127 - b;
      }
      const int c = 126 - a - b;
      const double da = a, db = b, dc = c;
      s_entries[i] = 1.0 / std::sqrt((dc * dc + db * db) + da * da);
    }
  });
}

std::uint16_t PackedNormal::pack(const Vec3d<double>& v) noexcept {
  unsigned bits = 0;
  double x = v.x, y = v.y, z = v.z;
  // A component that is not at least 0 (negative, or NaN) is marked negative.
  if (!(x >= 0)) { bits |= 0x8000; x = std::fabs(x); }
  if (!(y >= 0)) { bits |= 0x4000; y = std::fabs(y); }
  if (!(z >= 0)) { bits |= 0x2000; z = std::fabs(z); }
  // The zero vector and non-finite components have no direction.
  const double largest = std::fmax(x, std::fmax(y, z));
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || largest == 0) return 0;
  // A power of two brings the largest component into [0.5, 1), so that neither the sum
  // overflows nor 126 / sum. It is exact: every vector that scaled before gets the same code.
  int exponent = 0;
  std::frexp(largest, &exponent);
  x = std::ldexp(x, -exponent);
  y = std::ldexp(y, -exponent);
  z = std::ldexp(z, -exponent);
  const double s = 126.0 / ((y + x) + z);
  const double sx = x * s;
  const double sy = y * s;
  int fx = static_cast<int>(sx < 126.0 ? sx : 126.0);
  int fy = static_cast<int>(sy < 126.0 ? sy : 126.0);
  if (fx >= 64) {
    fx = 127 - fx;
    fy = 127 - fy;
  }
  fx = fx < 0 ? 0 : (fx > 63 ? 63 : fx);
  fy = fy < 0 ? 0 : (fy > 127 ? 127 : fy);
  return static_cast<std::uint16_t>(bits | (static_cast<unsigned>(fx) << 7) | static_cast<unsigned>(fy));
}

Vec3d<double> PackedNormal::unpack(std::uint16_t p) noexcept {
  int a = (p >> 7) & 0x3F;
  int b = p & 0x7F;
  if (a + b >= 127) {
    a = 127 - a;
    b = 127 - b;
  }
  const int c = 126 - a - b;
  const double t = UnitNormalTable::at(p & 0x1FFF);
  Vec3d<double> n(a * t, b * t, c * t);
  if (p & 0x8000) n.x = -n.x;
  if (p & 0x4000) n.y = -n.y;
  if (p & 0x2000) n.z = -n.z;
  return n;
}

}  // namespace YV_1_1
