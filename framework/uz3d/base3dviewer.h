#pragma once
// The framework's 3D viewer: a viewer that draws the scene in 3D, on screen or off screen,
// through its OpenGL viewer (none for a viewer made without one).
#include "platform/export.h"
#include "uzlib/baseviewer.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "yvbase/namespaces.h"

namespace uZ3dv7m5p1i3199t0 {

class OglViewer;

class UZ_API Base3dViewer : public uZv7m5p1i3199t0::BaseViewer {
  UZ_DECLARE_CLASS()
 public:
  Base3dViewer(uZv7m5p1i3199t0::BaseWindowDef::ViewerType type, uZv7m5p1i3199t0::BaseWindowDef::ViewerRole role,
               bool offScreen = false);
  ~Base3dViewer() override;

  // A viewer with an OpenGL viewer of width x height pixels showing `object` of `context`
  // (null object: the whole model); null when OpenGL cannot draw that size. Not opened.
  static SmartPtr<Base3dViewer> create(uZv7m5p1i3199t0::BaseWindowDef::ViewerRole role, bool offScreen, int width,
                                       int height, SmartPtr<uZv7m5p1i3199t0::ModelContext> context,
                                       SmartPtr<uZv7m5p1i3199t0::Object> object);

  // True for a viewer that renders without a window on screen.
  virtual bool isOffScreen() const;
  // The OpenGL viewer, or null.
  virtual OglViewer* getOglViewer() const;
  void refresh(int what, const SmartPtr<uZv7m5p1i3199t0::Object>& object) override;

 private:
  bool offScreen_;
  SmartPtr<OglViewer> ogl_;
};

}  // namespace uZ3dv7m5p1i3199t0
