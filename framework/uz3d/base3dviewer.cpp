/*
 * Pairs a framework viewer with the OpenGL viewer that draws for it. The factory builds the OpenGL
 * viewer first and returns null if that one is not valid, so a viewer it hands out has one. A
 * viewer made through the constructor alone has none, and a refresh then does nothing.
 */
#include "uz3d/base3dviewer.h"

#include "uz3d/oglviewer.h"
#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(Base3dViewer, L"Base3dViewer", uZv7m5p1i3199t0::BaseViewer, frameworkModule())

Base3dViewer::Base3dViewer(uZv7m5p1i3199t0::BaseWindowDef::ViewerType type,
                           uZv7m5p1i3199t0::BaseWindowDef::ViewerRole role, bool offScreen)
    : BaseViewer(type, role), offScreen_(offScreen) {}

Base3dViewer::~Base3dViewer() = default;

SmartPtr<Base3dViewer> Base3dViewer::create(uZv7m5p1i3199t0::BaseWindowDef::ViewerRole role, bool offScreen, int width,
                                            int height, SmartPtr<uZv7m5p1i3199t0::ModelContext> context,
                                            SmartPtr<uZv7m5p1i3199t0::Object> object) {
  // The object is copied here, not moved, because setViewedObject below still needs it; the
  // context has no later use.
  SmartPtr<OglViewer> ogl(new OglViewer(width, height, std::move(context), object));
  if (!ogl->isValid()) return {};
  SmartPtr<Base3dViewer> viewer(new Base3dViewer(uZv7m5p1i3199t0::BaseWindowDef::ViewerType3d, role, offScreen));
  viewer->ogl_ = std::move(ogl);
  viewer->setViewedObject(std::move(object));
  return viewer;
}

bool Base3dViewer::isOffScreen() const { return offScreen_; }

OglViewer* Base3dViewer::getOglViewer() const { return ogl_.get(); }

void Base3dViewer::refresh(int, const SmartPtr<uZv7m5p1i3199t0::Object>&) {
  if (ogl_) ogl_->update(true);
}

}  // namespace uZ3dv7m5p1i3199t0
