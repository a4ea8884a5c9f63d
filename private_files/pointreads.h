#pragma once
// How every read of scan points turns a stored record into an API point: a point with a
// return goes through the scan's transformation (one per scan, uZ::scanToGlobal), a point
// without return stays at 0, 0, 0 with its colour. Records are read in place from the
// loaded point data, which the reader holds locked.
#include <cstdint>
#include <cstring>

#include "uzlib/pointset.h"
#include "yvpointxyzrgb.h"

namespace YV_1_1 {

// Each read path converts millions of records in a loop: keep the conversion in the loop.
#define YV_POINT_INLINE inline __attribute__((always_inline))

YV_POINT_INLINE bool hasReturn(const Vec3d<float>& p) noexcept { return p.x != 0 || p.y != 0 || p.z != 0; }

// The point of a stored record, read in place (no copy of the record is built: a wide read
// of a copy just written would wait for its stores).
YV_POINT_INLINE YVPointXYZRGB globalPoint(const std::uint8_t* record, const Mat4d<double>& m) noexcept {
  float p[3];
  std::memcpy(p, record, sizeof p);
  const std::uint8_t* group = record + uZ::ScanRecord::ColorOffset;
  if (p[0] == 0 && p[1] == 0 && p[2] == 0) return YVPointXYZRGB::withColorGroup(0, 0, 0, group);
  const Vec3d<double> g = uZ::scanToGlobal(m, p[0], p[1], p[2]);
  return YVPointXYZRGB::withColorGroup(g.x, g.y, g.z, group);
}

// The record at a linear index of loaded records.
YV_POINT_INLINE const std::uint8_t* recordAt(const std::uint8_t* records, std::uint64_t index) noexcept {
  return records + index * uZ::ScanRecord::Bytes;
}

// Whether a stored record has a return.
YV_POINT_INLINE bool hasReturn(const std::uint8_t* record) noexcept {
  float p[3];
  std::memcpy(p, record, sizeof p);
  return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

// The last linear index of a grid walk: columns x rows - 1, in 64 bits (-1 for an empty
// grid).
inline std::int64_t gridLastIndex(std::uint32_t columns, std::uint32_t rows) noexcept {
  return static_cast<std::int64_t>(std::uint64_t{columns} * rows) - 1;
}

}  // namespace YV_1_1
