#pragma once
// A 3D view of the host.
#include "platform/export.h"
#include "yvsmartptr.h"
#include "yvview.h"

namespace YV_1_1 {

class YV_API YVView3d : public YVView {
  UZ_DECLARE_CLASS()
 public:
  class YVView3dImpl;

  explicit YVView3d(const SmartPtr<YVView3dImpl>& impl);
  ~YVView3d() override;

  void init() override;

 private:
  SmartPtr<YVView3dImpl> impl3d_;
};

}  // namespace YV_1_1
