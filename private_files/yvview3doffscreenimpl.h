#pragma once
// The implementation of an off-screen 3D view.
#include "platform/export.h"
#include "private_files/yvview3dimpl.h"
#include "yvview3d.h"
#include "yvview3doffscreen.h"

namespace YV_1_1 {

class YV_TEST_API YVView3dOffScreen::YVView3dOffScreenImpl : public YVView3d::YVView3dImpl {
  UZ_DECLARE_CLASS()
 public:
  YVView3dOffScreenImpl(uZ3d::Base3dViewer* viewer, ViewType type);
  ~YVView3dOffScreenImpl() override;

  // The base's owner: always the off-screen view given to init.
  YVView3dOffScreen* getOwnerOffScreen() const noexcept { return static_cast<YVView3dOffScreen*>(getOwner()); }

  virtual void init(YVView3dOffScreen* view);
  // Refuses sizes <= 0 or beyond the renderer's limit before the host sees them.
  static SmartPtr<YVView> createView(int width, int height, YVObject* object, const Module& module);
  using YVView3dImpl::init;
};

}  // namespace YV_1_1
