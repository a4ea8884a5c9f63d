#pragma once
// The API's small fixed-size values: vectors, matrices, quaternions, boxes, the packed
// scan point with its packed normal, and the result filter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace YV_1_1 {

namespace detail {
// Floating components count as equal when neither is less than the other; integers exactly.
template <class T>
constexpr bool componentEqual(const T& a, const T& b) noexcept {
  return !(a < b) && !(b < a);
}
}  // namespace detail

template <class T>
struct SVec2d {
  T x{}, y{};
  constexpr SVec2d() noexcept = default;
  constexpr SVec2d(T x_, T y_) noexcept : x(x_), y(y_) {}
  static constexpr unsigned size() noexcept { return 2; }
  constexpr T& operator[](unsigned i) noexcept { return i == 0 ? x : y; }
  constexpr const T& operator[](unsigned i) const noexcept { return i == 0 ? x : y; }
  constexpr void clear() noexcept { x = y = T{}; }
  friend constexpr bool operator==(const SVec2d& a, const SVec2d& b) noexcept {
    return detail::componentEqual(a.x, b.x) && detail::componentEqual(a.y, b.y);
  }
  friend constexpr bool operator!=(const SVec2d& a, const SVec2d& b) noexcept { return !(a == b); }
};

template <class T>
struct SVec3d {
  T x{}, y{}, z{};
  constexpr SVec3d() noexcept = default;
  constexpr SVec3d(T x_, T y_, T z_) noexcept : x(x_), y(y_), z(z_) {}
  static constexpr unsigned size() noexcept { return 3; }
  constexpr T& operator[](unsigned i) noexcept { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr const T& operator[](unsigned i) const noexcept { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr void clear() noexcept { x = y = z = T{}; }
  friend constexpr bool operator==(const SVec3d& a, const SVec3d& b) noexcept {
    return detail::componentEqual(a.x, b.x) && detail::componentEqual(a.y, b.y) && detail::componentEqual(a.z, b.z);
  }
  friend constexpr bool operator!=(const SVec3d& a, const SVec3d& b) noexcept { return !(a == b); }
};

template <class T>
struct Vec3d {
  T x{}, y{}, z{};
  constexpr Vec3d() noexcept = default;
  constexpr Vec3d(T x_, T y_, T z_) noexcept : x(x_), y(y_), z(z_) {}
  static constexpr unsigned size() noexcept { return 3; }
  constexpr T& operator[](unsigned i) noexcept { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr const T& operator[](unsigned i) const noexcept { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr void clear() noexcept { x = y = z = T{}; }
  // Scales to unit length. A vector too short for that (squared length below 0.001 that
  // rounds to 0 once multiplied by 1e16) becomes (1, 0, 0), and the result is false.
  bool normalize() noexcept {
    const double s = double(x) * x + double(y) * y + double(z) * z;
    if (s >= 0.001 || std::nearbyint(s * 1e16) != 0.0) {
      const double length = std::sqrt(s);
      x = T(x / length);
      y = T(y / length);
      z = T(z / length);
      return true;
    }
    x = T(1);
    y = z = T(0);
    return false;
  }
  friend constexpr bool operator==(const Vec3d& a, const Vec3d& b) noexcept {
    return detail::componentEqual(a.x, b.x) && detail::componentEqual(a.y, b.y) && detail::componentEqual(a.z, b.z);
  }
  friend constexpr bool operator!=(const Vec3d& a, const Vec3d& b) noexcept { return !(a == b); }
};

template <class T>
struct Vec4d {
  T x{}, y{}, z{}, w{};
  constexpr Vec4d() noexcept = default;
  constexpr Vec4d(T x_, T y_, T z_, T w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr unsigned size() noexcept { return 4; }
  constexpr T& operator[](unsigned i) noexcept { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr const T& operator[](unsigned i) const noexcept { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr void clear() noexcept { x = y = z = w = T{}; }
  friend constexpr bool operator==(const Vec4d& a, const Vec4d& b) noexcept {
    return detail::componentEqual(a.x, b.x) && detail::componentEqual(a.y, b.y) &&
           detail::componentEqual(a.z, b.z) && detail::componentEqual(a.w, b.w);
  }
  friend constexpr bool operator!=(const Vec4d& a, const Vec4d& b) noexcept { return !(a == b); }
};

// w (the scalar part) first.
template <class T>
struct Quaternion {
  T w{}, x{}, y{}, z{};
  constexpr Quaternion() noexcept = default;
  constexpr Quaternion(T w_, T x_, T y_, T z_) noexcept : w(w_), x(x_), y(y_), z(z_) {}
  // The Hamilton product.
  friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) noexcept {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
  }
  // q v q^-1; the quaternion's length cancels. The zero quaternion rotates nothing: v.
  Vec3d<T> rotate(const Vec3d<T>& v) const noexcept {
    const T n = w * w + x * x + y * y + z * z;
    if (n == T(0)) return v;
    const Quaternion inverse(w / n, -x / n, -y / n, -z / n);
    const Quaternion r = (*this * Quaternion(T(0), v.x, v.y, v.z)) * inverse;
    return {r.x, r.y, r.z};
  }
  friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) noexcept {
    return detail::componentEqual(a.w, b.w) && detail::componentEqual(a.x, b.x) && detail::componentEqual(a.y, b.y) &&
           detail::componentEqual(a.z, b.z);
  }
  friend constexpr bool operator!=(const Quaternion& a, const Quaternion& b) noexcept { return !(a == b); }
};

// 4x4 matrix; element (row, col) at position 4 * row + col.
template <class T>
struct Mat4d {
  T m[16]{};
  constexpr Mat4d() noexcept = default;
  // 1 gives the identity; every other value gives zeros.
  constexpr explicit Mat4d(int v) noexcept {
    if (v == 1) setIdentity();
  }
  static constexpr unsigned size() noexcept { return 16; }
  constexpr T& operator[](unsigned i) noexcept { return m[i]; }
  constexpr const T& operator[](unsigned i) const noexcept { return m[i]; }
  constexpr T& operator()(unsigned row, unsigned col) noexcept { return m[4 * row + col]; }
  constexpr const T& operator()(unsigned row, unsigned col) const noexcept { return m[4 * row + col]; }
  constexpr void setIdentity() noexcept {
    for (unsigned i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? T(1) : T(0);
  }
  constexpr void clear() noexcept {
    for (auto& e : m) e = T(0);
  }

  // As a transformation (points are row vectors, p' = p * M): the 3x3 block is the
  // rotation (row i the image of axis i), m12..m14 the translation, m3, m7, m11 zero and
  // m15 one for an affine one.
  constexpr void setRotationIdentity() noexcept {
    for (unsigned r = 0; r < 3; ++r)
      for (unsigned c = 0; c < 3; ++c) m[4 * r + c] = r == c ? T(1) : T(0);
  }
  constexpr bool isAffine() const noexcept { return m[3] == T(0) && m[7] == T(0) && m[11] == T(0) && m[15] == T(1); }
  // Divides by m15 when the last column is (0, 0, 0, m15) with m15 not 1. False (nothing
  // changed) when the last column is not of that form; a matrix with m15 0 there is kept
  // as it is (true), rather than divided by zero.
  constexpr bool normalizeAffine() noexcept {
    if (m[3] != T(0) || m[7] != T(0) || m[11] != T(0)) return false;
    if (m[15] == T(1) || m[15] == T(0)) return true;
    for (unsigned i = 0; i < 15; ++i)
      if (i != 3 && i != 7 && i != 11) m[i] /= m[15];
    m[15] = T(1);
    return true;
  }
  constexpr Vec3d<T> getTranslation() const noexcept { return {m[12], m[13], m[14]}; }
  constexpr void setTranslation(const Vec3d<T>& t) noexcept {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = T(1);
  }
  // A rotation by r.w radians about the axis (r.x, r.y, r.z), counter-clockwise seen from
  // the axis' tip; an axis too short to normalise resets the block to the identity.
  void setRotation(const Vec4d<T>& r) noexcept {
    Vec3d<T> u(r.x, r.y, r.z);
    if (!u.normalize()) {
      setRotationIdentity();
      return;
    }
    const T s = std::sin(r.w), c = std::cos(r.w), t = T(1) - c;
    m[0] = t * u.x * u.x + c;
    m[1] = t * u.x * u.y + s * u.z;
    m[2] = t * u.x * u.z - s * u.y;
    m[3] = T(0);
    m[4] = t * u.x * u.y - s * u.z;
    m[5] = t * u.y * u.y + c;
    m[6] = t * u.y * u.z + s * u.x;
    m[7] = T(0);
    m[8] = t * u.x * u.z + s * u.y;
    m[9] = t * u.y * u.z - s * u.x;
    m[10] = t * u.z * u.z + c;
    m[11] = T(0);
  }
  // The axis and the angle (in [0, pi]) of the block's rotation.
  Vec4d<T> getRotation() const noexcept {
    const T a = m[6] - m[9], b = m[8] - m[2], c = m[1] - m[4];
    const T theta = std::atan2(std::sqrt(a * a + b * b + c * c), m[0] + m[5] + m[10] - T(1));
    if (theta <= T(1.5707963267948966)) {
      Vec3d<T> axis(a, b, c);
      axis.normalize();
      return {axis.x, axis.y, axis.z, theta};
    }
    const T cosine = std::cos(theta), k = T(1) / (T(1) - cosine);
    auto part = [&](T diagonal, T sign) {
      const T radicand = (diagonal - cosine) * k;
      return radicand > T(0) ? (sign >= T(0) ? T(1) : T(-1)) * std::sqrt(radicand) : T(0);
    };
    T x = part(m[0], a), y = part(m[5], b), z = part(m[10], c);
    const T ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax >= ay && ax >= az) {
      const T d = T(2) * x * (T(1) - cosine);
      y = (m[1] + m[4]) / d;
      z = (m[2] + m[8]) / d;
    } else if (ay >= az) {
      const T d = T(2) * y * (T(1) - cosine);
      x = (m[1] + m[4]) / d;
      z = (m[6] + m[9]) / d;
    } else {
      const T d = T(2) * z * (T(1) - cosine);
      x = (m[2] + m[8]) / d;
      y = (m[6] + m[9]) / d;
    }
    return {x, y, z, theta};
  }
  // The block's rows are the quaternion's images of the axes. The zero quaternion gives
  // the identity block.
  void setRotationQuaternion(const Quaternion<T>& q) noexcept {
    if (q.w == T(0) && q.x == T(0) && q.y == T(0) && q.z == T(0)) {
      setRotationIdentity();
      return;
    }
    const Vec3d<T> rows[3] = {q.rotate({T(1), T(0), T(0)}), q.rotate({T(0), T(1), T(0)}), q.rotate({T(0), T(0), T(1)})};
    for (unsigned r = 0; r < 3; ++r) {
      m[4 * r] = rows[r].x;
      m[4 * r + 1] = rows[r].y;
      m[4 * r + 2] = rows[r].z;
    }
  }
  Quaternion<T> getRotationQuaternion() const noexcept {
    const T t = m[0] + m[5] + m[10];
    if (t > T(0)) {
      const T w = std::sqrt(t + T(1)) * T(0.5), f = T(0.25) / w;
      return {w, (m[6] - m[9]) * f, (m[8] - m[2]) * f, (m[1] - m[4]) * f};
    }
    if (m[0] >= m[5] && m[0] >= m[10]) {
      const T x = std::sqrt(m[0] - m[5] - m[10] + T(1)) * T(0.5), f = T(0.25) / x;
      return {(m[6] - m[9]) * f, x, (m[1] + m[4]) * f, (m[2] + m[8]) * f};
    }
    if (m[5] >= m[0] && m[5] >= m[10]) {
      const T y = std::sqrt(m[5] - m[0] - m[10] + T(1)) * T(0.5), f = T(0.25) / y;
      return {(m[8] - m[2]) * f, (m[1] + m[4]) * f, y, (m[6] + m[9]) * f};
    }
    const T z = std::sqrt(m[10] - m[0] - m[5] + T(1)) * T(0.5), f = T(0.25) / z;
    return {(m[1] - m[4]) * f, (m[2] + m[8]) * f, (m[6] + m[9]) * f, z};
  }

  friend constexpr bool operator==(const Mat4d& a, const Mat4d& b) noexcept {
    for (unsigned i = 0; i < 16; ++i)
      if (!detail::componentEqual(a.m[i], b.m[i])) return false;
    return true;
  }
  friend constexpr bool operator!=(const Mat4d& a, const Mat4d& b) noexcept { return !(a == b); }
};

template <class T>
struct YVBoundingBoxTemplate {
  Vec3d<T> min;
  Vec3d<T> max;
  constexpr YVBoundingBoxTemplate() noexcept = default;
  constexpr YVBoundingBoxTemplate(const Vec3d<T>& lo, const Vec3d<T>& hi) noexcept : min(lo), max(hi) {}
  friend constexpr bool operator==(const YVBoundingBoxTemplate& a, const YVBoundingBoxTemplate& b) noexcept {
    return a.min == b.min && a.max == b.max;
  }
  friend constexpr bool operator!=(const YVBoundingBoxTemplate& a, const YVBoundingBoxTemplate& b) noexcept {
    return !(a == b);
  }
};

// ---------------------------------------------------------------------------------------
// Packed normals

// Reciprocal lengths of the 8192 unfolded normal triples, indexed by the low 13 bits of a
// packed normal. Filled once when the framework library loads; read-only afterwards.
class UZ_API UnitNormalTable {
 public:
  static constexpr unsigned Size = 8192;
  // Computes the entries (once; later calls do nothing).
  static void build() noexcept;
  static double at(unsigned index) noexcept { return s_entries[index & 0x1FFF]; }
  static const double* entries() noexcept { return s_entries; }

 private:
  static double s_entries[Size];
};

// A unit vector in 16 bits: bits 15, 14, 13 mark negative x, y, z; bits 7-12 hold the x
// field and bits 0-6 the y field; z is implied.
class UZ_API PackedNormal {
 public:
  constexpr PackedNormal() noexcept = default;
  constexpr explicit PackedNormal(std::uint16_t bits) noexcept : bits_(bits) {}
  // Packs v: every finite non-zero vector, however large or small, packs to its direction;
  // the zero vector and a vector with a non-finite component pack to 0.
  explicit PackedNormal(const Vec3d<double>& v) noexcept : bits_(pack(v)) {}

  static std::uint16_t pack(const Vec3d<double>& v) noexcept;
  static Vec3d<double> unpack(std::uint16_t bits) noexcept;

  Vec3d<double> unpack() const noexcept { return unpack(bits_); }
  constexpr std::uint16_t value() const noexcept { return bits_; }
  constexpr operator std::uint16_t() const noexcept { return bits_; }
  friend constexpr bool operator==(PackedNormal a, PackedNormal b) noexcept { return a.bits_ == b.bits_; }
  friend constexpr bool operator!=(PackedNormal a, PackedNormal b) noexcept { return a.bits_ != b.bits_; }

 private:
  std::uint16_t bits_ = 0;
};

// ---------------------------------------------------------------------------------------
// Packed scan points

template <class P>
class ScanPtColor;

namespace detail {
// Storage shared by both scan-point records: the position of C components, the normal,
// and the colour group (red, green, blue, flags). Fields live in a byte array and are read
// and written by value, so arrays of records never make misaligned references.
template <class C>
class ScanPtColorStorage {
 public:
  static constexpr std::size_t PositionBytes = 3 * sizeof(C);
  static constexpr std::size_t NormalOffset = PositionBytes;
  static constexpr std::size_t ColorOffset = PositionBytes + 2;
  static constexpr std::size_t Bytes = PositionBytes + 6;
  static constexpr std::uint8_t ColorFlag = 1;

  Vec3d<C> getPosition() const noexcept {
    C c[3];
    std::memcpy(c, bytes_, PositionBytes);
    return {c[0], c[1], c[2]};
  }
  void setPosition(const Vec3d<C>& p) noexcept {
    const C c[3] = {p.x, p.y, p.z};
    std::memcpy(bytes_, c, PositionBytes);
  }
  C x() const noexcept { return getPosition().x; }
  C y() const noexcept { return getPosition().y; }
  C z() const noexcept { return getPosition().z; }

  PackedNormal getNormal() const noexcept {
    std::uint16_t n;
    std::memcpy(&n, bytes_ + NormalOffset, 2);
    return PackedNormal(n);
  }
  void setNormal(PackedNormal n) noexcept {
    const std::uint16_t v = n.value();
    std::memcpy(bytes_ + NormalOffset, &v, 2);
  }

  // The colour group as one value: red, green, blue, flags.
  Vec4d<std::uint8_t> getColorGroup() const noexcept {
    const std::uint8_t* g = bytes_ + ColorOffset;
    return {g[0], g[1], g[2], g[3]};
  }
  void setColorGroup(const Vec4d<std::uint8_t>& g) noexcept {
    std::uint8_t* d = bytes_ + ColorOffset;
    d[0] = g.x;
    d[1] = g.y;
    d[2] = g.z;
    d[3] = g.w;
  }
  std::uint8_t red() const noexcept { return bytes_[ColorOffset]; }
  std::uint8_t green() const noexcept { return bytes_[ColorOffset + 1]; }
  std::uint8_t blue() const noexcept { return bytes_[ColorOffset + 2]; }
  std::uint8_t flags() const noexcept { return bytes_[ColorOffset + 3]; }
  void setFlags(std::uint8_t f) noexcept { bytes_[ColorOffset + 3] = f; }
  bool hasColor() const noexcept { return (flags() & ColorFlag) != 0; }

  // Without a colour the first two colour bytes hold the intensity, low byte first.
  std::uint16_t getIntensity() const noexcept {
    return static_cast<std::uint16_t>(bytes_[ColorOffset] | (bytes_[ColorOffset + 1] << 8));
  }
  void setIntensity(std::uint16_t v) noexcept {
    bytes_[ColorOffset] = static_cast<std::uint8_t>(v & 0xFF);
    bytes_[ColorOffset + 1] = static_cast<std::uint8_t>(v >> 8);
  }

  // With a colour (min + max) / 2 of red, green, blue; else the intensity >> 3, at most 255.
  std::uint8_t greyValue() const noexcept {
    if (hasColor()) {
      const std::uint8_t r = red(), g = green(), b = blue();
      const std::uint8_t lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
      const std::uint8_t hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
      return static_cast<std::uint8_t>((lo + hi) / 2);
    }
    const unsigned v = getIntensity() >> 3;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }

  const std::uint8_t* data() const noexcept { return bytes_; }
  std::uint8_t* data() noexcept { return bytes_; }

  // Every byte the same (the exact comparison the stream's default test needs).
  bool identical(const ScanPtColorStorage& o) const noexcept { return std::memcmp(bytes_, o.bytes_, Bytes) == 0; }

 protected:
  std::uint8_t bytes_[Bytes]{};
};
}  // namespace detail

template <class C>
class ScanPtColor<Vec3d<C>> : public detail::ScanPtColorStorage<C> {
  using Base = detail::ScanPtColorStorage<C>;

 public:
  // The default: the origin, normal 0, black with the colour flag set.
  ScanPtColor() noexcept { this->setColorGroup({0, 0, 0, 1}); }
  ScanPtColor(const Vec3d<C>& position, const Vec4d<std::uint8_t>& colorGroup, PackedNormal normal) noexcept {
    this->setPosition(position);
    this->setColorGroup(colorGroup);
    this->setNormal(normal);
  }
  // Points compare their position only (lenient float comparison).
  friend bool operator==(const ScanPtColor& a, const ScanPtColor& b) noexcept {
    return a.getPosition() == b.getPosition();
  }
  friend bool operator!=(const ScanPtColor& a, const ScanPtColor& b) noexcept { return !(a == b); }
};

static_assert(sizeof(ScanPtColor<Vec3d<float>>) == 18);
static_assert(sizeof(ScanPtColor<Vec3d<double>>) == 30);
static_assert(alignof(ScanPtColor<Vec3d<float>>) == 1);
static_assert(detail::ScanPtColorStorage<float>::NormalOffset == 12 && detail::ScanPtColorStorage<float>::ColorOffset == 14);
static_assert(detail::ScanPtColorStorage<double>::NormalOffset == 24 && detail::ScanPtColorStorage<double>::ColorOffset == 26);

// ---------------------------------------------------------------------------------------
// The result filter: 0 and the benign framework codes count as success (0); every other
// code is returned unchanged.
UZ_API int failureCode(int code) noexcept;

}  // namespace YV_1_1
