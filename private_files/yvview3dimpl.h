#pragma once
// The implementation of a 3D view, over the framework's 3D viewer.
#include <atomic>

#include "platform/export.h"
#include "uz3d/base3dviewer.h"
#include "yvview3d.h"
#include "yvviewimpl.h"

namespace YV_1_1 {

class YV_API YVView3d::YVView3dImpl : public YVView::YVViewImpl {
  UZ_DECLARE_CLASS()
 public:
  YVView3dImpl(uZ3d::Base3dViewer* viewer, ViewType type);
  ~YVView3dImpl() override;

  uZ3d::Base3dViewer* getView3d() const noexcept { return viewer3d_.load(std::memory_order_acquire); }
  YVView3d* getOwner3d() const noexcept { return owner3d_.load(std::memory_order_acquire); }

  void invalidateView() override;
  virtual void init(YVView3d* view);
  using YVViewImpl::init;

 private:
  std::atomic<uZ3d::Base3dViewer*> viewer3d_;
  std::atomic<YVView3d*> owner3d_{nullptr};
};

}  // namespace YV_1_1
