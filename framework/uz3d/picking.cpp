/*
 * Turns a window position or a rough global point into a picked point, using what the viewer left
 * from its last pass. DepthBufferSelector reads depth on the drawing thread between
 * beginUsageIfNecessary and endUsage. View3dPtsCollector searches copies of the pick indexes on
 * the calling thread, scan by scan, and keeps the nearest point.
 */
#include "uz3d/picking.h"

#include <algorithm>
#include <cmath>

#include "uz3d/base3dviewer.h"
#include "uzlib/pointset.h"

namespace uZ3dv7m5p1i3199t0 {
namespace {

// A global point into a scan's coordinates (the scan's transformation is affine).
Vec3d<double> toScan(const Mat4d<double>& toGlobal, const Vec3d<double>& p) {
  const Mat4d<double> back = invert(toGlobal);
  return {p.x * back[0] + p.y * back[4] + p.z * back[8] + back[12],
          p.x * back[1] + p.y * back[5] + p.z * back[9] + back[13],
          p.x * back[2] + p.y * back[6] + p.z * back[10] + back[14]};
}

// The entry of one index nearest to q within radius (scan coordinates); false for none.
bool nearestIn(const ScanPickIndex& index, const Vec3d<double>& q, double radius, ScanPickIndex::Entry* found,
               double* distance) {
  const auto& entries = *index.entries;
  // Rounded up so that no cell within reach is missed: a radius of 0.25 gives a span of 3, hence 7
  // * 7 * 7 = 343 cells. The cost grows with the cube of the radius.
  const int span = int(std::ceil(radius / ScanPickIndex::CellSize));
  bool any = false;
  for (int dx = -span; dx <= span; ++dx)
    for (int dy = -span; dy <= span; ++dy)
      for (int dz = -span; dz <= span; ++dz) {
        const std::uint64_t cell = ScanPickIndex::cellOf(
            q.x + dx * ScanPickIndex::CellSize, q.y + dy * ScanPickIndex::CellSize, q.z + dz * ScanPickIndex::CellSize);
        auto it = std::lower_bound(entries.begin(), entries.end(), cell,
                                   [](const ScanPickIndex::Entry& e, std::uint64_t c) { return e.cell < c; });
        for (; it != entries.end() && it->cell == cell; ++it) {
          const double d = std::hypot(it->x - q.x, it->y - q.y, it->z - q.z);
          // The strict comparison keeps the first of equally near points, and makes a second visit
          // to a clamped edge cell harmless.
          if (d <= radius && (!any || d < *distance)) {
            any = true;
            *distance = d;
            *found = *it;
          }
        }
      }
  return any;
}

}  // namespace

DepthBufferSelector::DepthBufferSelector() = default;
DepthBufferSelector::~DepthBufferSelector() { endUsage(); }

void DepthBufferSelector::beginUsageIfNecessary(const SmartPtr<OglViewer>& viewer, bool) { viewer_ = viewer; }

void DepthBufferSelector::readPixelsFromBuffer(const CPoint& point, int radius, bool) {
  hit_ = false;
  if (!viewer_) return;
  OglViewer* viewer = viewer_.get();
  Vec3d<double> found;
  bool hit = false;
  viewer->runOnDrawingThread([&] {
    // Already on the drawing thread, so this draws at once within the same work item.
    if (viewer->getDraw3dInfo() == nullptr) viewer->renderToImage(false, false, false);
    hit = viewer->readDepthPoint(point, radius, &found);
  });
  // Stays false when the work could not run. On a miss point_ keeps its earlier value, so isHit
  // must be asked first.
  hit_ = hit;
  if (hit) point_ = found;
}

void DepthBufferSelector::endUsage() { viewer_.reset(); }

Vec3d<double> View3dPtsCollector::getPointFromActiveView(const Vec3d<double>& point, double radius, double) {
  SmartPtr<uZ::BaseViewer> active = uZ::BaseViewer::getActiveViewer();
  if (!active || !active->getClassType()->isDerivedFrom(Base3dViewer::Class())) return {};
  const OglViewer* ogl = static_cast<Base3dViewer*>(active.get())->getOglViewer();
  return ogl ? getPointFromViewer(*ogl, point, radius) : Vec3d<double>();
}

Vec3d<double> View3dPtsCollector::getPointFromViewer(const OglViewer& viewer, const Vec3d<double>& point,
                                                     double radius) {
  // Written this way round so that NaN is refused as well as zero and negative radii.
  if (!(radius > 0.0)) return {};
  bool any = false;
  double best = 0.0;
  Vec3d<double> result;
  for (const ScanPickIndex& index : viewer.pickIndexes()) {
    if (!index.entries) continue;
    ScanPickIndex::Entry e{};
    double d = 0.0;
    // The radius is used unchanged in scan coordinates, and distances from different scans are
    // compared directly, which relies on transformations that keep lengths.
    if (!nearestIn(index, toScan(index.toGlobal, point), radius, &e, &d) || (any && d >= best)) continue;
    any = true;
    best = d;
    result = uZ::scanToGlobal(index.toGlobal, e.x, e.y, e.z);
  }
  return result;
}

}  // namespace uZ3dv7m5p1i3199t0
