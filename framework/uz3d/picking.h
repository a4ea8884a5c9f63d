#pragma once
// Picking in a 3D viewer: the depth buffer under a window position, unprojected into
// global coordinates (DepthBufferSelector), and the scan point of the active view nearest
// to a point (View3dPtsCollector).
#include "platform/export.h"
#include "platform/win32types.h"
#include "uz3d/oglviewer.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZ3dv7m5p1i3199t0 {

using CPoint = POINT;

class UZ_API DepthBufferSelector {
 public:
  static constexpr int RADIUS_SMALL = 2;  // pixels around the position

  DepthBufferSelector();
  DepthBufferSelector(const DepthBufferSelector&) = delete;
  DepthBufferSelector& operator=(const DepthBufferSelector&) = delete;
  ~DepthBufferSelector();

  // Takes the viewer for the reads that follow; the flag is accepted for the call shape.
  void beginUsageIfNecessary(const SmartPtr<OglViewer>& viewer, bool flag);
  // Reads the depth of the viewer's last frame (a first frame is drawn when there is none)
  // around a window position (y down from the top) on its drawing thread; sets the hit
  // flag and the point.
  void readPixelsFromBuffer(const CPoint& point, int radius, bool flag);
  bool isHit() const noexcept { return hit_; }
  Vec3d<double> getSelectedPointInGlobalCS() const noexcept { return point_; }
  void endUsage();

 private:
  SmartPtr<OglViewer> viewer_;
  bool hit_ = false;
  Vec3d<double> point_;
};

class UZ_API View3dPtsCollector {
 public:
  // The scan point that the active view drew nearest to `point` within `radius` (global
  // coordinates), or (0, 0, 0) when there is none; the last argument is accepted for the
  // call shape.
  static Vec3d<double> getPointFromActiveView(const Vec3d<double>& point, double radius, double limit);
  // The same for the scans a given viewer drew: a pick snaps with its own view's points,
  // whichever viewer another thread or the user made active meanwhile.
  static Vec3d<double> getPointFromViewer(const OglViewer& viewer, const Vec3d<double>& point, double radius);
};

}  // namespace uZ3dv7m5p1i3199t0
