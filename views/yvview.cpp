#include "yvview.h"

#include "core/module_globals.h"
#include "private_files/yvviewimpl.h"
#include "yvobject.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView, L"YVView", YVEventDispatcher, theModule())

YVView::YVView(const SmartPtr<YVViewImpl>& impl)
    : YVEventDispatcher(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(impl.get())), impl_(impl) {}

YVView::~YVView() {
  // Input must not reach a handle that is going away: leave the viewer first (this waits
  // for input being delivered on another thread).
  if (impl_) impl_->invalidateView();
}

SmartPtr<YVView> YVView::createView(ViewType type, YVObject* object, const Module& module) {
  return YVViewImpl::createView(type, object, module);
}

YVObject YVView::getObject(const Module& module) { return impl_ ? impl_->getObject(module) : YVObject(); }

void YVView::closeView() {
  if (impl_) impl_->closeView();
}

YVView::ViewType YVView::getViewType() { return impl_ ? impl_->getViewType() : VIEW_3D; }

void YVView::init() {
  if (impl_) impl_->init(this);
}

}  // namespace YV_1_1
