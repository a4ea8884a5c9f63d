/*
 * Ties the handle of an off-screen 3D view to its implementation, the same object both base
 * classes hold under their own types, and creates such views from a width and height instead of a
 * view type.
 */
#include "yvview3doffscreen.h"

#include "core/module_globals.h"
#include "private_files/yvview3doffscreenimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView3dOffScreen, L"YVView3dOffScreen", YVView3d, theModule())

YVView3dOffScreen::YVView3dOffScreen(const SmartPtr<YVView3dOffScreenImpl>& impl)
    : YVView3d(SmartPtr<YVView3d::YVView3dImpl>(impl.get())), implOffScreen_(impl) {}

YVView3dOffScreen::~YVView3dOffScreen() = default;

SmartPtr<YVView> YVView3dOffScreen::createView(int width, int height, YVObject* object, const Module& module) {
  return YVView3dOffScreenImpl::createView(width, height, object, module);
}

void YVView3dOffScreen::init() {
  if (implOffScreen_) implOffScreen_->init(this);
}

}  // namespace YV_1_1
