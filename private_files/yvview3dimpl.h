#pragma once
// The implementation of a 3D view, over the framework's 3D viewer: camera, size, picking,
// rendering into memory and files, object visibility, the point wait, and the app's
// drawables in the viewer's scene.
//
// Every operation takes a counted reference to the viewer for the length of the call
// (liveViewer): the host may close and release the viewer on another thread meanwhile.
// The drawables' table and folder follow the caller's rule: one view's drawables are not
// added and removed from two threads at once. The view's invalidation (the host closing
// it, on its own thread) reaches the drawables through a list of its own.
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "private_files/apprenderable.h"
#include "private_files/yvviewimpl.h"
#include "uz3d/base3dviewer.h"
#include "uz3d/oglviewer.h"
#include "yvcamera.h"
#include "yvrenderable3d.h"
#include "yvview3d.h"

namespace YV_1_1 {

class YV_TEST_API YVView3d::YVView3dImpl : public YVView::YVViewImpl {
  UZ_DECLARE_CLASS()
 public:
  YVView3dImpl(uZ3d::Base3dViewer* viewer, ViewType type);
  // Releases every drawable still in the scene first (none once invalidated).
  ~YVView3dImpl() override;

  // The base's viewer and owner, which are always the 3D viewer and the 3D view given to
  // the constructor and to init (null after invalidation, and before init).
  uZ3d::Base3dViewer* getView3d() const noexcept { return static_cast<uZ3d::Base3dViewer*>(getViewer()); }
  YVView3d* getOwner3d() const noexcept { return static_cast<YVView3d*>(getOwner()); }

  virtual void init(YVView3d* view);
  using YVViewImpl::init;
  // Removes the app's drawables from the scene, then forgets the viewer.
  void invalidateView() override;

  SmartPtr<YVCamera> getCamera();
  YVRenderStatistics getRenderStatistics();
  unsigned getViewSizeX();
  unsigned getViewSizeY();
  Vec3d<double> pickScanPoint(const POINT& point);
  // Copies only when the rendering has the size the view had when the call started and
  // fits in capacity elements.
  bool renderToImage(bool waitForPoints, Vec4d<unsigned char>* buffer, std::size_t capacity);
  void renderToImageFile(const String& directory, const String& name, ImageType type, bool waitForPoints);
  bool isObjectVisible(const YVObject& object);
  void setObjectVisibility(const YVObject& object, bool visible);
  void waitForPointsCompletelyLoaded();
  void updateView();
  void addRenderable(SmartPtr<YVRenderable3D> renderable);
  void removeRenderable(SmartPtr<YVRenderable3D> renderable);
  std::size_t renderableCount() const noexcept { return renderables_.size(); }

  // Where the removal's log line says it comes from.
  static constexpr int RemovalLogLine = 230;

 private:
  // The 3D viewer with a reference held, and its OpenGL viewer (null without one).
  struct Live {
    SmartPtr<uZ3d::Base3dViewer> viewer;
    uZ3d::OglViewer* ogl = nullptr;
    explicit operator bool() const noexcept { return bool(viewer); }
  };
  Live live() const;
  bool attachFolder(uZ3d::OglViewer* ogl);
  // Takes every drawable out of its wrapper and the wrappers out of the scene; for the
  // view's invalidation, which may run on the host's thread while the app uses the view.
  void releaseDrawables();
  // Takes the drawables out of the wrappers and the wrappers (and a folder left empty) out
  // of the scene; the drawables are released after the locks.
  static void detach(uZ3d::OglViewer* ogl, const std::vector<SmartPtr<_3AppRenderable>>& wrappers);

  SmartPtr<uZ3d::_3Object> folder_;
  std::map<YVRenderable3D*, SmartPtr<_3AppRenderable>> renderables_;
  // The attached wrappers once more, for releaseDrawables, and whether it ran (a leaf lock:
  // nothing is taken or called under it).
  std::mutex wrappersLock_;
  std::vector<SmartPtr<_3AppRenderable>> wrappers_;
  bool released_ = false;  // by releaseDrawables, for good: the view lost its viewer
};

}  // namespace YV_1_1
