#include "yvview.h"

#include "core/module_globals.h"
#include "private_files/yvviewimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView, L"YVView", YVEventDispatcher, theModule())

YVView::YVView(const SmartPtr<YVViewImpl>& impl)
    : YVEventDispatcher(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(impl.get())), impl_(impl) {}

YVView::~YVView() {
  // Input must not reach a handle that is going away: leave the viewer first (this waits
  // for input being delivered on another thread).
  if (impl_) impl_->invalidateView();
}

void YVView::init() {
  if (impl_) impl_->init(this);
}

}  // namespace YV_1_1
