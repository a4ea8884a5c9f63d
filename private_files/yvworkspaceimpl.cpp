#include "yvworkspaceimpl.h"

#include <utility>

#include "core/module_globals.h"
#include "host/eventhandoff.h"
#include "platform/mfc.h"
#include "workspace/modeleventpropagator.h"
#include "yvworkspaceevent.h"

namespace YV_1_1 {

namespace {
constexpr const char* SourceFile = "yvworkspaceimpl";
constexpr int ObjectSelectionLine = 524;
constexpr int PointSelectionLine = 563;
}  // namespace

UZ_IMPLEMENT_CLASS(YVWorkspace::YVWorkspaceImpl, L"YVWorkspace::YVWorkspaceImpl",
                   YVEventDispatcher::YVEventDispatcherImpl, theModule())

YVWorkspace::YVWorkspaceImpl::YVWorkspaceImpl(SmartPtr<uZ::ModelContext> context) : context_(std::move(context)) {}

YVWorkspace::YVWorkspaceImpl::~YVWorkspaceImpl() {
  if (propagator_) {
    propagator_->detach();
    propagator_.reset();
  }
  context_.reset();
}

void YVWorkspace::YVWorkspaceImpl::init(YVWorkspace* owner) {
  YVEventDispatcherImpl::init(owner);
  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> fresh(new ModelEventPropagator<YVWorkspaceImpl>());
  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> old;
  SmartPtr<uZ::ModelContext> context;
  {
    Locked locked(*this);
    owner_ = owner;
    old = std::exchange(propagator_, fresh);
    context = context_;
  }
  if (old) old->detach();
  fresh->attach(this, context.get());
}

void YVWorkspace::YVWorkspaceImpl::onWorkspaceDestroyed() {
  SmartPtr<uZ::ModelContext> context;
  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> propagator;
  {
    Locked locked(*this);
    if (!context_) return;
    context = std::move(context_);
    propagator = std::move(propagator_);
  }
  // Not under an outer model lock: detach takes it around the observer's removal, then
  // waits for a selection call running on another thread, whose listeners may take it.
  // The context stays alive until then.
  if (propagator) propagator->detach();
  propagator.reset();
}

SmartPtr<uZ::ModelContext> YVWorkspace::YVWorkspaceImpl::getModelContext() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  Locked locked(*this);
  return context_;
}

YVWorkspace* YVWorkspace::YVWorkspaceImpl::getOwner() const {
  Locked locked(*this);
  return owner_;
}

void YVWorkspace::YVWorkspaceImpl::ownerGone(YVWorkspace* owner) {
  Locked locked(*this);
  if (owner_ == owner) owner_ = nullptr;
}

void YVWorkspace::YVWorkspaceImpl::onObjectSelectionChanged() {
  raiseSelectionEvent(YVWorkspaceEvent::OBJECT_SELECTION_CHANGED, ObjectSelectionLine);
}

void YVWorkspace::YVWorkspaceImpl::onPointSelectionChanged() {
  raiseSelectionEvent(YVWorkspaceEvent::POINT_SELECTION_CHANGED, PointSelectionLine);
}

void YVWorkspace::YVWorkspaceImpl::raiseSelectionEvent(int kind, int line) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVWorkspace* owner = getOwner();
  if (owner == nullptr) return;
  SmartPtr<YVEvent> event(new YVWorkspaceEvent(kind, SmartPtr<YVWorkspace>(owner)));
  deliverEvent(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(this), SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(),
               event, SourceFile, line);
}

}  // namespace YV_1_1
