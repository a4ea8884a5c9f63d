#include "yvapphost.h"

#include "core/module_globals.h"
#include "yvapphostimpl.h"

namespace YV_1_1 {

// Registered under BaseNode, not under its C++ base YVEventDispatcher.
UZ_IMPLEMENT_CLASS(YVAppHost, L"YVAppHost", BaseNode, theModule())

YVAppHost::YVAppHost(const SmartPtr<YVAppHostImpl>& impl)
    : YVEventDispatcher(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(impl.get())), impl_(impl) {}

YVAppHost::~YVAppHost() { impl_.reset(); }

String YVAppHost::getAPIVersion() const { return impl_ ? impl_->getAPIVersion() : String(); }

SmartPtr<YVView> YVAppHost::getActiveViewer() { return impl_ ? impl_->getActiveViewer() : SmartPtr<YVView>(); }

void YVAppHost::getViewers(YVArray<SmartPtr<YVView>>& views) const {
  if (impl_) impl_->getViewers(views);
}

SmartPtr<YVWorkspace> YVAppHost::getWorkspace() const {
  return impl_ ? impl_->getWorkspace() : SmartPtr<YVWorkspace>();
}

void YVAppHost::setStatusText(const String& text) {
  if (impl_) impl_->setStatusText(text);
}

}  // namespace YV_1_1
