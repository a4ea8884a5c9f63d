#pragma once
// The OpenGL viewer of a 3D view: a scene (root, camera, mirrors of the model objects it
// shows, a folder for external objects) drawn into a framebuffer of the view's size by a
// drawing thread of its own, which owns the viewer's context (a context is current on one
// thread at a time). Everything that touches OpenGL (drawing, reading pixels and depth)
// runs there; callers on other threads wait for it with their model locks given up.
//
// Scan points are drawn as GL_POINTS from one vertex buffer per loaded scan, uploaded once
// and dropped when the scan unloads or leaves the model; with it a pick index of the scan's
// points is built once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"
#include "uz3d/draw3dinfo.h"
#include "uz3d/image.h"
#include "uz3d/scene.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "yvbase/basenode.h"
#include "yvsmartptr.h"

namespace uZ3dv7m5p1i3199t0 {

class GlContext;
class ScanBuffers;

using DataBaseSet = std::set<SmartPtr<uZ::ScanPointOctDataBase>, YV_1_1::SmartPtrAddressLess>;

// The point databases for which a viewer asks the point loader for points.
class UZ_API OglViewerPointLoadContext : public YV_1_1::BaseNode {
  UZ_DECLARE_CLASS()
 public:
  OglViewerPointLoadContext();
  ~OglViewerPointLoadContext() override;
  virtual DataBaseSet getRelevantDataBases() const;
  void setRelevantDataBases(const DataBaseSet& databases);

 private:
  mutable std::mutex lock_;
  DataBaseSet databases_;
};

// The points of one loaded scan near which a pick may land, in the scan's own coordinates,
// bucketed by cells of CellSize metres; immutable once built.
struct UZ_API ScanPickIndex {
  static constexpr double CellSize = 0.1;
  struct Entry {
    std::uint64_t cell;
    float x, y, z;
  };
  Mat4d<double> toGlobal{1};
  std::shared_ptr<const std::vector<Entry>> entries;  // sorted by cell
  static std::uint64_t cellOf(double x, double y, double z) noexcept;
};

// What the drawing thread leaves after a pass for picking: its matrices and size.
struct PassMatrices {
  Mat4d<double> projection{1};
  Mat4d<double> view{1};  // root frame (relative to the origin offset) to eye
  Mat4d<double> root{1};  // the model root's transformation
  Vec3d<double> offset;
  int width = 0, height = 0;
  bool drawn = false;
};

class UZ_API OglViewer : public YV_1_1::BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // A viewer of width x height pixels that shows `object` (null: the whole model) of
  // `context`. Its drawing thread and context start here and it draws a first frame;
  // isValid() is false when OpenGL could not be set up for that size.
  OglViewer(int width, int height, SmartPtr<uZ::ModelContext> context, SmartPtr<uZ::Object> object);
  ~OglViewer() override;  // the context and the thread go; not from the drawing thread

  bool isValid() const noexcept { return valid_; }
  int getViewSizeX() const noexcept { return width_; }
  int getViewSizeY() const noexcept { return height_; }
  // The information of the last pass drawn (its figure: the scan points drawn), or null
  // before the first.
  const Draw3dInfo* getDraw3dInfo() const;
  // A redraw; queued on the drawing thread (several pending ones are drawn once).
  void update(bool now);
  // Draws a frame and reads it back: width x height pixels, rows from the top; null when
  // the viewer is not valid. The flags are accepted for the call shape.
  SmartPtr<Image> renderToImage(bool flag1, bool flag2, bool flag3);
  // The folder for scene objects that are not in the model.
  _3Object* inqBaseExternalFolder() const noexcept { return external_.get(); }
  SmartPtr<OglViewerPointLoadContext> getPointLoadContext() const { return loadContext_; }
  _3Root* getRoot() const noexcept { return root_.get(); }
  const SmartPtr<uZ::ModelContext>& getModelContext() const noexcept { return context_; }
  // The scene lock (AllocScene).
  std::recursive_mutex& sceneLock() const noexcept { return sceneLock_; }
  // Test hook: threads waiting in AllocScene for the scene lock now.
  int sceneLockWaiters() const noexcept { return sceneWaiters_.load(std::memory_order_acquire); }
  void noteSceneWaiter(int change) noexcept { sceneWaiters_.fetch_add(change, std::memory_order_acq_rel); }

  // Runs work on the drawing thread and waits for it (at once on the drawing thread
  // itself); the caller's model locks are given up meanwhile. False when the viewer is
  // not valid or the work threw.
  bool runOnDrawingThread(const std::function<void()>& work);
  // On the drawing thread: the nearest depth sample within radius pixels of a window
  // position (y down from the top) in the last frame, as a point in global coordinates.
  bool readDepthPoint(POINT point, int radius, Vec3d<double>* global);
  // The pick indexes of the scans drawn in the last pass.
  std::vector<ScanPickIndex> pickIndexes() const;

  // Called by the scan scene objects in a pass.
  void drawScan(const _3Object& node, Draw3dInfo& info);

 private:
  struct ScanState;
  void drawFrame();
  void syncScene();
  void mirror(uZ::Object& model, _3Object& parent, std::set<const uZ::Object*>& seen);
  void drawNode(_3Object& node, Draw3dInfo& info);
  void loadProjection(const Camera& camera, int mode);
  void teardown();

  const int width_, height_;
  SmartPtr<uZ::ModelContext> context_;
  SmartPtr<uZ::Object> object_;
  SmartPtr<_3Root> root_;
  SmartPtr<_3Object> external_;
  SmartPtr<OglViewerPointLoadContext> loadContext_;
  mutable std::recursive_mutex sceneLock_;
  SmartPtr<YV_1_1::BaseNode> thread_;                                 // the drawing thread's queue
  std::unique_ptr<GlContext> gl_;                                     // drawing thread only
  std::unique_ptr<ScanBuffers> scans_;                                // drawing thread only (under the scene lock)
  std::map<const _3Object*, std::unique_ptr<ScanState>> scanStates_;  // under the scene lock
  Draw3dInfo lastInfo_;
  std::atomic<bool> drawnOnce_{false};
  std::atomic<bool> redrawQueued_{false};
  std::atomic<int> sceneWaiters_{0};
  mutable std::mutex passLock_;
  PassMatrices pass_;
  std::vector<ScanPickIndex> picks_;
  bool valid_ = false;
};

}  // namespace uZ3dv7m5p1i3199t0
