#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

#include "yvarray.h"
#include "yvvaluetypes.h"

using namespace YV_1_1;

TEST(UnitNormalTable, MatchesAnIndependentComputation) {
  for (unsigned i = 0; i < UnitNormalTable::Size; ++i) {
    long a = i / 128, b = i % 128;
    if (a + b > 126) {
      a = 127 - a;
      b = 127 - b;
    }
    const long c = 126 - a - b;
    const double expected = 1.0 / std::sqrt(static_cast<double>(a * a + b * b + c * c));
    ASSERT_DOUBLE_EQ(UnitNormalTable::at(i), expected) << i;
  }
  EXPECT_EQ(UnitNormalTable::at(0), 1.0 / 126);
  // A = 0, B = 127 folds to A = 127, B = 0, C = -1.
  EXPECT_EQ(UnitNormalTable::at(127), 1.0 / std::sqrt(1.0 + 127.0 * 127.0));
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
  const double tiny = std::numeric_limits<double>::denorm_min();
  for (const Vec3d<double>& v : {Vec3d<double>(0, 0, 0), Vec3d<double>(tiny, tiny, 0), Vec3d<double>(inf, 0, 0),
                                  Vec3d<double>(nan, 1, 0), Vec3d<double>(1, -inf, 1), Vec3d<double>(-0.0, -0.0, -0.0)})
    EXPECT_EQ(PackedNormal(v).value(), 0) << v.x << " " << v.y << " " << v.z;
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
