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

inline bool hasReturn(const Vec3d<float>& p) noexcept { return p.x != 0 || p.y != 0 || p.z != 0; }

inline YVPointXYZRGB globalPoint(const uZ::ScanRecord& record, const Mat4d<double>& m) noexcept {
  const Vec3d<float> p = record.getPosition();
  if (!hasReturn(p)) return YVPointXYZRGB::withColorOf(record, 0, 0, 0);
  const Vec3d<double> g = uZ::scanToGlobal(m, p.x, p.y, p.z);
  return YVPointXYZRGB::withColorOf(record, g.x, g.y, g.z);
}

// The record at a linear index of loaded records.
inline uZ::ScanRecord recordAt(const std::uint8_t* records, std::uint64_t index) noexcept {
  uZ::ScanRecord r;
  std::memcpy(r.data(), records + index * uZ::ScanRecord::Bytes, uZ::ScanRecord::Bytes);
  return r;
}

// The last linear index of a grid walk: columns x rows - 1, in 64 bits (-1 for an empty
// grid).
inline std::int64_t gridLastIndex(std::uint32_t columns, std::uint32_t rows) noexcept {
  return static_cast<std::int64_t>(std::uint64_t{columns} * rows) - 1;
}

}  // namespace YV_1_1
