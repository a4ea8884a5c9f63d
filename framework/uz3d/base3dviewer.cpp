#include "uz3d/base3dviewer.h"

#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(Base3dViewer, L"Base3dViewer", uZv7m5p1i3199t0::BaseViewer, frameworkModule())

Base3dViewer::Base3dViewer(uZv7m5p1i3199t0::BaseWindowDef::ViewerType type,
                           uZv7m5p1i3199t0::BaseWindowDef::ViewerRole role, bool offScreen)
    : BaseViewer(type, role), offScreen_(offScreen) {}

Base3dViewer::~Base3dViewer() = default;

bool Base3dViewer::isOffScreen() const { return offScreen_; }

}  // namespace uZ3dv7m5p1i3199t0
