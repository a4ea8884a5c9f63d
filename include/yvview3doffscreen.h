#pragma once
// A 3D view without a window on screen.
#include "platform/export.h"
#include "yvsmartptr.h"
#include "yvview3d.h"

namespace YV_1_1 {

class YV_API YVView3dOffScreen : public YVView3d {
  UZ_DECLARE_CLASS()
 public:
  class YVView3dOffScreenImpl;

  explicit YVView3dOffScreen(const SmartPtr<YVView3dOffScreenImpl>& impl);
  ~YVView3dOffScreen() override;

  void init() override;

 private:
  SmartPtr<YVView3dOffScreenImpl> implOffScreen_;
};

}  // namespace YV_1_1
