/*
 * Forwards workspace calls to a shared implementation object, which the base class also receives
 * as its event dispatcher implementation. Without an implementation, queries return zero or an
 * empty value and commands do nothing.
 */
#include "yvworkspace.h"

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "private_files/yvworkspaceimpl.h"
#include "yvpointselection.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVWorkspace, L"YVWorkspace", YVEventDispatcher, theModule())

YVWorkspace::YVWorkspace(const SmartPtr<YVWorkspaceImpl>& impl)
    : YVEventDispatcher(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(impl.get())), impl_(impl) {}

YVWorkspace::~YVWorkspace() {
  // Other holders of the smart pointer can keep the implementation alive past this point, so it is
  // told that its owner is going.
  if (impl_) impl_->ownerGone(this);
}

void YVWorkspace::init() {
  // The constructor does not pass this object to the implementation; that happens only here, with
  // ownerGone as the counterpart in the destructor.
  if (impl_) impl_->init(this);
}

SmartPtr<YVWorkspace> YVWorkspace::openWorkspace(const String& path, const Module& module) {
  // Makes the application's MFC module state current for the forwarded call; its destructor
  // restores the previous state, also when an exception leaves the function.
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return YVWorkspaceImpl::openWorkspace(path, module);
}

void YVWorkspace::closeWorkspace() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (impl_) impl_->closeWorkspace();
}

int YVWorkspace::getNumScans() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getNumScans() : 0;
}

YVObject YVWorkspace::getRootObject() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getRootObject() : YVObject();
}

YVObject YVWorkspace::getSelectedObject() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getSelectedObject() : YVObject();
}

void YVWorkspace::getSelectedObjects(YVArray<YVObject>& out) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  // Without an implementation, out keeps whatever the caller had in it.
  if (impl_) impl_->getSelectedObjects(out);
}

SmartPtr<YVPointSelection> YVWorkspace::createSelection(const YVBoundingBoxTemplate<float>& box) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->createSelection(box) : SmartPtr<YVPointSelection>();
}

SmartPtr<YVPointSelection> YVWorkspace::getCurrentSelection() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getCurrentSelection() : SmartPtr<YVPointSelection>();
}

String YVWorkspace::getWorkspacePath() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getWorkspacePath() : String();
}

SmartPtr<YVWorkspace::YVWorkspaceImpl> YVWorkspace::getImpl() const { return impl_; }

}  // namespace YV_1_1
