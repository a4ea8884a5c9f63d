#pragma once
// A 3D view without a window on screen, of a size the app chooses, for rendering into
// memory or image files with the operations of YVView3d.
#include "platform/export.h"
#include "yvbase/module.h"
#include "yvsmartptr.h"
#include "yvview3d.h"

namespace YV_1_1 {

class YVObject;

class YV_API YVView3dOffScreen : public YVView3d {
  UZ_DECLARE_CLASS()
 public:
  class YVView3dOffScreenImpl;

  explicit YVView3dOffScreen(const SmartPtr<YVView3dOffScreenImpl>& impl);
  ~YVView3dOffScreen() override;

  // A new off-screen view of width x height pixels of the object; null for a size <= 0 or
  // beyond the renderer's limit, an object without framework object, no workspace, or
  // outside the host.
  static SmartPtr<YVView> createView(int width, int height, YVObject* object, const Module& module);

  void init() override;

 private:
  SmartPtr<YVView3dOffScreenImpl> implOffScreen_;
};

}  // namespace YV_1_1
