#pragma once
// The scene graph of a 3D viewer: scene objects (_3Object), the scene root with the camera
// and the origin offset (_3Root), the scene objects that show scans and clipping boxes,
// the visibility visitor and the scene's write lock.
//
// The viewer mirrors the model objects it shows as scene objects under the root, next to a
// folder for external objects (app content). The scene tree is changed and drawn only
// under the scene lock (AllocScene); take it before a model lock, never after.
#include <atomic>
#include <map>
#include <mutex>

#include "platform/export.h"
#include "uz3d/camera.h"
#include "uz3d/draw3dinfo.h"
#include "uzlib/attribute.h"
#include "uzlib/object.h"
#include "yvbase/namespaces.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZ3dv7m5p1i3199t0 {

namespace uZ = uZv7m5p1i3199t0;
using YV_1_1::Vec3d;

class OglViewer;

class UZ_API _3Object : public uZ::Object {
  UZ_DECLARE_CLASS()
 public:
  // source: the model object this scene object shows (null for external objects).
  explicit _3Object(CreateType type = CreateNew, const _3Object* source = nullptr);
  ~_3Object() override;

  void init(CreateType type, const _3Object* source);
  void setVisible(bool visible) noexcept { visible_.store(visible, std::memory_order_release); }
  bool getVisibleFlg() const noexcept { return visible_.load(std::memory_order_acquire); }
  // Asks the viewer whose scene holds this object for a redraw.
  void update3dViewer(bool now);

  // The model object shown (null for external objects).
  const SmartPtr<uZ::Object>& getSourceObject() const noexcept { return source_; }
  void setSourceObject(SmartPtr<uZ::Object> source) { source_ = std::move(source); }

  // The draw hooks of a pass: draw3d, then the children, then draw3dDone with the same
  // information. The base draws nothing.
  virtual bool isVisible(const Draw3dInfo& info) const;
  virtual int draw3d(Draw3dInfo& info);
  virtual int draw3dDone(Draw3dInfo& info);
  virtual bool isTransparent() const;

  // The model's root object of the scene this object is in (through the scene root).
  uZ::RootObject* findRoot() const override;
  // The scene root above this object, or null.
  class _3Root* findSceneRoot() const;

 private:
  std::atomic<bool> visible_{true};
  SmartPtr<uZ::Object> source_;
};

class UZ_API _3Root : public _3Object {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned CameraModeToken = 8;
  // Camera modes: 0 perspective, 1 parallel (as wide as the perspective view at the
  // camera's focus distance).
  enum CameraMode : int { Perspective = 0, Parallel = 1 };

  _3Root();
  ~_3Root() override;

  SmartPtr<Camera> getCamera() const { return camera_; }
  // Camera positions are relative to it; read and set under no lock of the caller's.
  Vec3d<double> getOriginOffset() const;
  void setOriginOffset(const Vec3d<double>& offset);
  int getCameraMode() const;

  // The scene object that shows a model object in this scene, or null.
  _3Object* lookupMatchToObject(const SmartPtr<uZ::Object>& object) const;

  // The viewer and the model root whose scene this is (set by the viewer).
  OglViewer* getViewer() const noexcept { return viewer_.load(std::memory_order_acquire); }
  void setViewer(OglViewer* viewer) noexcept { viewer_.store(viewer, std::memory_order_release); }
  uZ::RootObject* getModelRoot() const;
  void setModelRoot(SmartPtr<uZ::RootObject> root);

  // The mirrors the viewer keeps (model object -> scene object). The viewer changes them
  // under the scene lock and the model lock, so a holder of either may look up.
  SmartPtr<_3Object> findMirror(const uZ::Object* object) const;
  void addMirror(const uZ::Object* object, SmartPtr<_3Object> mirror);
  void forgetMirror(const uZ::Object* object);
  template <class F>
  void forEachMirror(F f) const {
    std::lock_guard<std::mutex> l(lock_);
    for (const auto& [object, mirror] : mirrors_) f(object, mirror);
  }

 private:
  SmartPtr<Camera> camera_;
  mutable std::mutex lock_;
  Vec3d<double> offset_;
  SmartPtr<uZ::RootObject> modelRoot_;
  std::map<const uZ::Object*, SmartPtr<_3Object>> mirrors_;
  std::atomic<OglViewer*> viewer_{nullptr};
};

// Shows a scan: its points as GL_POINTS from the viewer's vertex buffer of the scan.
class UZ_API _3ScanNode : public _3Object {
  UZ_DECLARE_CLASS()
 public:
  _3ScanNode();
  ~_3ScanNode() override;
  int draw3d(Draw3dInfo& info) override;
};

// Shows a clipping box of the model.
class UZ_API _3ClippingBox : public _3Object {
  UZ_DECLARE_CLASS()
 public:
  _3ClippingBox();
  ~_3ClippingBox() override;
};

// Gives every scene object of a walk the visible state.
class UZ_API Visible3dVisitor : public uZ::ObjectVisitor {
 public:
  Visible3dVisitor(bool visible, bool flag, unsigned firstLevel, unsigned maxLevel);
  int visit(uZ::Object* object) override;

 private:
  bool visible_;
};

// The scene's lock, held while the scene tree changes and while a pass draws it
// (re-entrant: app code that draws may change the scene of its own viewer).
class UZ_API AllocScene {
 public:
  enum WriteMode : int { writeContext = 1 };
  AllocScene(OglViewer* viewer, WriteMode mode, bool flag);
  AllocScene(const AllocScene&) = delete;
  AllocScene& operator=(const AllocScene&) = delete;
  ~AllocScene();

 private:
  SmartPtr<OglViewer> viewer_;
};

}  // namespace uZ3dv7m5p1i3199t0
