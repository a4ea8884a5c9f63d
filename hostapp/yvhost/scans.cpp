#include "scans.h"

#include <algorithm>
#include <cstdio>

#include "uzlib/allocmain.h"

namespace yvhost {

void Box::add(const Vec3d<double>& p) {
  const double v[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min(lo[a], v[a]);
    hi[a] = std::max(hi[a], v[a]);
  }
}

void Box::add(const Box& b) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::min(lo[a], b.lo[a]);
    hi[a] = std::max(hi[a], b.hi[a]);
  }
}

std::string Box::text() const {
  if (empty()) return "none";
  char out[160];
  std::snprintf(out, sizeof out, "%.3f %.3f %.3f .. %.3f %.3f %.3f", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  return out;
}

std::vector<SmartPtr<uZ::PtSetObject>> scansOf(const SmartPtr<uZ::ModelContext>& context) {
  std::vector<SmartPtr<uZ::PtSetObject>> scans;
  uZ::AllocMain lock(true, context);
  SmartPtr<uZ::RootObject> root = context->root();
  if (!root) return scans;
  uZ::CreateObjList list(0, -1);
  root->classTypeVisitor(list, uZ::PtSetObject::Class(), 1);
  for (const auto& object : list.objects())
    if (object->getClassType()->isDerivedFrom(uZ::PtSetObject::Class()))
      scans.emplace_back(static_cast<uZ::PtSetObject*>(object.get()));
  return scans;
}

ScanFacts factsOf(const uZ::PtSetObject& scan) {
  ScanFacts facts;
  SmartPtr<uZ::PointSet> set = scan.getPointSet();
  if (!set) return facts;
  facts.columns = set->getNumCols();
  facts.rows = set->getNumRows();
  facts.cells = set->getNumPoints();
  uZ::PointData& data = set->getPointData();
  uZ::PtDataAccessLock lock(&data, uZ::PointData::SharedLock, 0);
  if (!data.isLoaded()) return facts;
  const Mat4d<double>& m = set->getTransformation();
  for (std::uint64_t i = 0; i < facts.cells; ++i) {
    const auto p = data.at(i).getPosition();
    if (p.x == 0 && p.y == 0 && p.z == 0) continue;
    ++facts.returns;
    facts.box.add(uZ::scanToGlobal(m, p.x, p.y, p.z));
  }
  return facts;
}

}  // namespace yvhost
