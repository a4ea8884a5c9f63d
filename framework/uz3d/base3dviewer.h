#pragma once
// The framework's 3D viewer: a viewer that draws the scene in 3D, on screen or off screen.
#include "platform/export.h"
#include "uzlib/baseviewer.h"
#include "yvbase/namespaces.h"

namespace uZ3dv7m5p1i3199t0 {

class UZ_API Base3dViewer : public uZv7m5p1i3199t0::BaseViewer {
  UZ_DECLARE_CLASS()
 public:
  Base3dViewer(uZv7m5p1i3199t0::BaseWindowDef::ViewerType type, uZv7m5p1i3199t0::BaseWindowDef::ViewerRole role,
               bool offScreen = false);
  ~Base3dViewer() override;

  // True for a viewer that renders without a window on screen.
  virtual bool isOffScreen() const;

 private:
  bool offScreen_;
};

}  // namespace uZ3dv7m5p1i3199t0
