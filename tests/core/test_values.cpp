#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

#include "yvarray.h"
#include "yvvaluetypes.h"

using namespace YV_1_1;

// Properties of every code, whatever rule the table follows: the unpacked normal has unit
// length, its signs are the code's sign bits, and packing it again keeps the sign bits of its
// non-zero components and moves it by at most the quantisation error (packing truncates, so a
// corner that rounding puts a hair below its step lands one step lower; most codes come back
// exactly). Codes whose two fields sum to 127 are never packed and are left out.
TEST(UnitNormalTable, EveryCodeUnpacksToAUnitNormalWithItsSigns) {
  int exact = 0, checked = 0;
  for (unsigned code = 0; code < 0x10000; ++code) {
    if (((code >> 7) & 0x3F) + (code & 0x7F) == 127) continue;
    const Vec3d<double> u = PackedNormal::unpack(static_cast<std::uint16_t>(code));
    ASSERT_NEAR(std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), 1.0, 1e-12) << code;
    ASSERT_EQ(std::signbit(u.x), (code & 0x8000) != 0) << code;
    ASSERT_EQ(std::signbit(u.y), (code & 0x4000) != 0) << code;
    ASSERT_EQ(std::signbit(u.z), (code & 0x2000) != 0) << code;
    const std::uint16_t again = PackedNormal::pack(u);
    const unsigned nonZeroSigns = (u.x != 0 ? 0x8000 : 0) | (u.y != 0 ? 0x4000 : 0) | (u.z != 0 ? 0x2000 : 0);
    ASSERT_EQ(again & nonZeroSigns, code & nonZeroSigns) << code;
    const Vec3d<double> w = PackedNormal::unpack(again);
    ASSERT_GT(u.x * w.x + u.y * w.y + u.z * w.z, std::cos(2.0 * M_PI / 180.0)) << code;
    if ((code & 0xE000 & ~nonZeroSigns) == 0) {
      ++checked;
      exact += again == code;
    }
  }
  EXPECT_GT(exact, checked * 7 / 10);
  // Hand-computed anchors: A = B = 0, C = 126; A = 0, B = 127 folds to A = 127, B = 0, C = -1.
  EXPECT_EQ(UnitNormalTable::at(0), 1.0 / 126);
  EXPECT_EQ(UnitNormalTable::at(127), 1.0 / std::sqrt(1.0 + 127.0 * 127.0));
  EXPECT_EQ(UnitNormalTable::at(0x00FF), 1.0 / 126);  // folds to A = 126: the x axis
}

TEST(PackedNormal, ExactCases) {
  struct Case {
    Vec3d<double> v;
    std::uint16_t packed;
    Vec3d<double> unpacked;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0x0000, {0, 0, 1}},
      {{0, 0, -1}, 0x2000, {0, 0, -1}},
      {{1, 0, 0}, 0x00FF, {1, 0, 0}},
      {{-1, 0, 0}, 0x80FF, {-1, 0, 0}},
      {{0, 1, 0}, 0x007E, {0, 1, 0}},
      {{0, -1, 0}, 0x407E, {0, -1, 0}},
      {{0, 0, 0}, 0x0000, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const PackedNormal n(c.v);
    EXPECT_EQ(n.value(), c.packed) << c.v.x << " " << c.v.y << " " << c.v.z;
    const Vec3d<double> u = n.unpack();
    EXPECT_NEAR(u.x, c.unpacked.x, 1e-15);
    EXPECT_NEAR(u.y, c.unpacked.y, 1e-15);
    EXPECT_NEAR(u.z, c.unpacked.z, 1e-15);
  }
}

TEST(PackedNormal, VectorsThatCannotBeScaledPackToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Vec3d<double>& v : {Vec3d<double>(0, 0, 0), Vec3d<double>(inf, 0, 0), Vec3d<double>(nan, 1, 0),
                                 Vec3d<double>(1, -inf, 1), Vec3d<double>(-0.0, -0.0, -0.0)})
    EXPECT_EQ(PackedNormal(v).value(), 0) << v.x << " " << v.y << " " << v.z;
}

// Every finite non-zero vector packs to its direction, however large or small: scaling by a
// power of two changes no code, down to subnormal components and up to sums that overflow.
TEST(PackedNormal, ScaleDoesNotChangeTheCode) {
  const Vec3d<double> directions[] = {{1, 0, 0},  {0, -1, 0},  {1, 1, 0}, {-1, -1, 0},
                                      {1, 3, -2}, {5, -7, 11}, {0, 0, -3}};
  for (const Vec3d<double>& d : directions) {
    const std::uint16_t code = PackedNormal::pack(d);
    for (int e : {-1070, -1022, -1000, -500, 500, 1000, 1019, 1020}) {
      const Vec3d<double> v(std::ldexp(d.x, e), std::ldexp(d.y, e), std::ldexp(d.z, e));
      EXPECT_EQ(PackedNormal::pack(v), code) << d.x << " " << d.y << " " << d.z << " times 2^" << e;
    }
  }
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(PackedNormal::pack({1e-307, 0, 0}), PackedNormal::pack({1, 0, 0}));
  EXPECT_EQ(PackedNormal::pack({1e308, 1e308, 0}), PackedNormal::pack({1, 1, 0}));
  EXPECT_EQ(PackedNormal::pack({-1e308, -1e308, 0}), PackedNormal::pack({-1, -1, 0}));
  EXPECT_EQ(PackedNormal::pack({tiny, tiny, 0}), PackedNormal::pack({1, 1, 0}));
  EXPECT_EQ(PackedNormal::pack({-tiny, 0, 0}), PackedNormal::pack({-1, 0, 0}));
}

TEST(PackedNormal, RandomUnitVectorsStayWithinTheQuantisationError) {
  std::mt19937_64 rng(12345);
  std::normal_distribution<double> g;
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    Vec3d<double> v(g(rng), g(rng), g(rng));
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len < 1e-9) continue;
    v = {v.x / len, v.y / len, v.z / len};
    const Vec3d<double> u = PackedNormal(v).unpack();
    const double ulen = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    ASSERT_NEAR(ulen, 1.0, 1e-12);
    const double dot = std::fmin(1.0, v.x * u.x + v.y * u.y + v.z * u.z);
    worst = std::fmax(worst, std::acos(dot));
  }
  // Two truncated 1/126 steps on the octahedron: well under two degrees.
  EXPECT_LT(worst, 2.0 * M_PI / 180.0);
}

TEST(ScanPtColor, LayoutAndAccessors) {
  using P = ScanPtColor<Vec3d<float>>;
  static_assert(sizeof(P) == 18 && sizeof(ScanPtColor<Vec3d<double>>) == 30);
  P def;
  EXPECT_EQ(def.getPosition(), Vec3d<float>());
  EXPECT_EQ(def.getNormal().value(), 0);
  EXPECT_EQ(def.getColorGroup(), (Vec4d<unsigned char>(0, 0, 0, 1)));
  EXPECT_TRUE(def.hasColor());

  P p({1.5f, -2.0f, 3.25f}, {10, 20, 30, 1}, PackedNormal(0x1234));
  const unsigned char* b = p.data();
  float x;
  std::memcpy(&x, b + 4, 4);
  EXPECT_EQ(x, -2.0f);
  EXPECT_EQ(b[12] | (b[13] << 8), 0x1234);
  EXPECT_EQ(b[14], 10);
  EXPECT_EQ(b[16], 30);
  EXPECT_EQ(b[17], 1);

  // Records in an array sit at odd offsets; by-value access keeps that well-defined.
  P arr[3];
  arr[1].setPosition({7, 8, 9});
  EXPECT_EQ(arr[1].getPosition().z, 9.0f);

  ScanPtColor<Vec3d<double>> d({1, 2, 3}, {1, 2, 3, 0}, PackedNormal(7));
  EXPECT_EQ(d.data()[24], 7);
  EXPECT_EQ(d.getColorGroup().z, 3);
}

TEST(ScanPtColor, GreyValue) {
  struct Case {
    Vec4d<unsigned char> group;
    int grey;
  };
  // Without colour, bytes 14-15 are the intensity (low byte first).
  const Case cases[] = {
      {{4000 & 0xFF, 4000 >> 8, 0, 0}, 255},
      {{800 & 0xFF, 800 >> 8, 0, 0}, 100},
      {{0, 0, 0, 0}, 0},
      {{10, 200, 50, 1}, 105},
      {{255, 255, 255, 1}, 255},
  };
  for (const Case& c : cases) {
    ScanPtColor<Vec3d<float>> p({}, c.group, PackedNormal());
    EXPECT_EQ(p.greyValue(), c.grey);
  }
}

TEST(ValueTypes, DefaultsMatricesAndEquality) {
  EXPECT_EQ(SVec2d<int>().x, 0);
  EXPECT_EQ(Vec4d<double>(), Vec4d<double>(0, 0, 0, 0));
  const Mat4d<float> id(1), zero0(0), zero2(2);
  for (unsigned i = 0; i < 16; ++i) {
    EXPECT_EQ(id[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(zero0[i], 0.0f);
    EXPECT_EQ(zero2[i], 0.0f);
  }
  EXPECT_EQ(id(2, 2), 1.0f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Vec3d<double>(nan, 0, 0), Vec3d<double>(5, 0, 0));  // neither is less: equal
  EXPECT_NE(Vec3d<double>(1, 0, 0), Vec3d<double>(2, 0, 0));
  // Scan points compare their position only.
  ScanPtColor<Vec3d<float>> a({1, 2, 3}, {1, 1, 1, 1}, PackedNormal(5)), b({1, 2, 3}, {9, 9, 9, 0}, PackedNormal());
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.identical(b));
}

TEST(FailureCode, BenignCodesCountAsSuccess) {
  for (int c : {0, 5, 12, 23, 24, 30, 31, 34, 42, 43, 50, 51, 52, 54, 57, 87, 122, 124, 162, 209, 216, 268, 269, 274,
                38917, 38919, 38926, 38927})
    EXPECT_EQ(failureCode(c), 0) << c;
  for (int c : {1, 13, 25, 18, 27, 0x8800, -1, 38918, 275})
    EXPECT_EQ(failureCode(c), c) << c;
}

TEST(YVArray, ResizeAssignAndCopy) {
  YVArray<int> a;
  EXPECT_EQ(a.size(), 0u);
  a.resize(3);
  EXPECT_EQ(a[2], 0);
  a[0] = 1;
  a[1] = 2;
  a[2] = 3;
  YVArray<int> b(a);
  b[0] = 9;
  EXPECT_EQ(a[0], 1);
  YVArray<int>& self = a;
  a = self;
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2], 3);
  b = a;
  EXPECT_EQ(b[0], 1);
  a.resize(0);
  EXPECT_EQ(a.size(), 0u);
  a.resize(2);  // old elements are not kept
  EXPECT_EQ(a[0], 0);
}
