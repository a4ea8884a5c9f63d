/*
 * Forwards what an app asks of the host to impl_, which does the work. The same object is also
 * given to the event dispatcher base, so listener calls and host calls end in one implementation.
 * Without an implementation nothing fails: single results come back empty, null or false, and the
 * list calls leave the caller's array as it was.
 */
#include "yvapphost.h"

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "private_files/yvapphostimpl.h"

namespace YV_1_1 {

// Registered under BaseNode, not under its C++ base YVEventDispatcher.
UZ_IMPLEMENT_CLASS(YVAppHost, L"YVAppHost", BaseNode, theModule())

YVAppHost::YVAppHost(const SmartPtr<YVAppHostImpl>& impl)
    : YVEventDispatcher(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(impl.get())), impl_(impl) {}

YVAppHost::~YVAppHost() = default;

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

bool YVAppHost::registerTask(const SmartPtr<YVTask>& task, unsigned int id, const Module& module) {
  return impl_ ? impl_->registerTask(task, id, module) : false;
}

bool YVAppHost::disableTask(const String& name) { return impl_ ? impl_->disableTask(name) : false; }

SmartPtr<YVTask> YVAppHost::getRegisteredTask(const String& name) {
  return impl_ ? impl_->getRegisteredTask(name) : SmartPtr<YVTask>();
}

void YVAppHost::getRegisteredTasks(YVArray<SmartPtr<YVTask>>& tasks) const {
  if (impl_) impl_->getRegisteredTasks(tasks);
}

void* YVAppHost::registerToolbar(String name, unsigned int id, const Module& module) {
  // The application's own MFC module state is current from here until the return, so this line
  // must stay ahead of the forwarded call; otherwise it would run under the calling module's
  // state.
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  String copy(name);
  return impl_ ? impl_->registerToolbar(copy, id, module) : nullptr;
}

}  // namespace YV_1_1
