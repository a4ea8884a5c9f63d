#pragma once
// The scans of a model context and what the host tells of them: grid, cells, the points
// with a return and their bounding box in global coordinates (`info`, and where `render`
// puts its camera).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "names.h"
#include "uzlib/modelcontext.h"
#include "uzlib/pointset.h"

namespace yvhost {

struct Box {
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-lo[0], -lo[0], -lo[0]};
  bool empty() const noexcept { return lo[0] > hi[0]; }
  void add(const Vec3d<double>& p);
  void add(const Box& b);
  // "x y z .. x y z" to millimetres, "none" when empty.
  std::string text() const;
};

struct ScanFacts {
  std::uint32_t columns = 0, rows = 0;
  std::uint64_t cells = 0, returns = 0;
  Box box;
};

// The scans in the context's tree, in tree order.
std::vector<SmartPtr<uZ::PtSetObject>> scansOf(const SmartPtr<uZ::ModelContext>& context);
// Cells with a return and their bounding box in global coordinates (none while the scan's
// points are not loaded).
ScanFacts factsOf(const uZ::PtSetObject& scan);

}  // namespace yvhost
