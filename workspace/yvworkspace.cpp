#include "yvworkspace.h"

#include "core/module_globals.h"
#include "yvworkspaceimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVWorkspace, L"YVWorkspace", YVEventDispatcher, theModule())

YVWorkspace::YVWorkspace(const SmartPtr<YVWorkspaceImpl>& impl)
    : YVEventDispatcher(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(impl.get())), impl_(impl) {}

YVWorkspace::~YVWorkspace() {
  if (impl_) impl_->ownerGone(this);
}

void YVWorkspace::init() {
  if (impl_) impl_->init(this);
}

SmartPtr<YVWorkspace::YVWorkspaceImpl> YVWorkspace::getImpl() const { return impl_; }

}  // namespace YV_1_1
