#pragma once
// The implementation of a 3D view, over the framework's 3D viewer.
#include "platform/export.h"
#include "private_files/yvviewimpl.h"
#include "uz3d/base3dviewer.h"
#include "yvview3d.h"

namespace YV_1_1 {

class YV_TEST_API YVView3d::YVView3dImpl : public YVView::YVViewImpl {
  UZ_DECLARE_CLASS()
 public:
  YVView3dImpl(uZ3d::Base3dViewer* viewer, ViewType type);
  ~YVView3dImpl() override;

  // The base's viewer and owner, which are always the 3D viewer and the 3D view given to
  // the constructor and to init (null after invalidation, and before init).
  uZ3d::Base3dViewer* getView3d() const noexcept { return static_cast<uZ3d::Base3dViewer*>(getViewer()); }
  YVView3d* getOwner3d() const noexcept { return static_cast<YVView3d*>(getOwner()); }

  virtual void init(YVView3d* view);
  using YVViewImpl::init;
};

}  // namespace YV_1_1
