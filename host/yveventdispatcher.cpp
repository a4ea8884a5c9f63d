#include "yveventdispatcher.h"

#include <utility>

#include "core/module_globals.h"
#include "host/appcall.h"
#include "platform/mfc.h"
#include "private_files/yveventdispatcherimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVEventDispatcher, L"YVEventDispatcher", BaseNode, theModule())

YVEventDispatcher::YVEventDispatcher(const SmartPtr<YVEventDispatcherImpl>& impl) : dispatcherImpl_(impl) {}

YVEventDispatcher::~YVEventDispatcher() = default;

void YVEventDispatcher::init() {
  if (dispatcherImpl_) dispatcherImpl_->init(this);
}

void YVEventDispatcher::addEventListener(const SmartPtr<YVEventListener>& listener) {
  if (dispatcherImpl_) dispatcherImpl_->addEventListener(listener);
}

void YVEventDispatcher::removeEventListener(const SmartPtr<YVEventListener>& listener) {
  if (dispatcherImpl_) dispatcherImpl_->removeEventListener(listener);
}

void YVEventDispatcher::dispatchEvent(const SmartPtr<YVEvent>& event) const {
  if (dispatcherImpl_) dispatcherImpl_->dispatchEvent(event);
}

UZ_IMPLEMENT_CLASS(YVEventDispatcher::YVEventDispatcherImpl, L"YVEventDispatcher::YVEventDispatcherImpl", BaseNode,
                   theModule())

YVEventDispatcher::YVEventDispatcherImpl::YVEventDispatcherImpl() = default;

YVEventDispatcher::YVEventDispatcherImpl::~YVEventDispatcherImpl() = default;

void YVEventDispatcher::YVEventDispatcherImpl::init(YVEventDispatcher*) {}

void YVEventDispatcher::YVEventDispatcherImpl::addEventListener(const SmartPtr<YVEventListener>& listener) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (!listener) return;
  Locked locked(*this);
  listeners_.insert(listener);  // a listener at the same address stays as it is
}

void YVEventDispatcher::YVEventDispatcherImpl::removeEventListener(const SmartPtr<YVEventListener>& listener) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<YVEventListener> removed;  // released after the lock is left
  Locked locked(*this);
  auto it = listeners_.find(listener);
  if (it == listeners_.end()) return;
  removed = *it;
  listeners_.erase(it);
}

void YVEventDispatcher::YVEventDispatcherImpl::dispatchEvent(const SmartPtr<YVEvent>& event) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (!event) return;
  // The pass is taken with the copy: once the app's listeners are taken out, a dispatch
  // either copied an empty set or is in the gate. A closed gate lets no event reach the app.
  std::shared_ptr<yvplatform::CallGate> gate;  // outlives the pass
  yvplatform::CallGate::Pass pass;
  ListenerSet copy;
  {
    Locked locked(*this);
    gate = gate_;
    if (gate && !(pass = gate->enter())) return;
    copy = listeners_;
  }
  for (const auto& listener : copy) {
    const bool consumedBefore = event->isConsumed();
    // A listener that threw did not consume the event, whatever it marked first.
    if (!containAppCall(L"Listener", [&] { listener->handleEvent(event); })) event->setConsumed(consumedBefore);
    if (event->isConsumed()) break;
  }
}

YVEventDispatcher::YVEventDispatcherImpl::ListenerSet YVEventDispatcher::YVEventDispatcherImpl::takeListeners() {
  Locked locked(*this);
  return std::exchange(listeners_, ListenerSet());
}

std::size_t YVEventDispatcher::YVEventDispatcherImpl::listenerCount() const {
  Locked locked(*this);
  return listeners_.size();
}

void YVEventDispatcher::YVEventDispatcherImpl::setCallGate(std::shared_ptr<yvplatform::CallGate> gate) {
  Locked locked(*this);
  gate_ = std::move(gate);
}

std::shared_ptr<yvplatform::CallGate> YVEventDispatcher::YVEventDispatcherImpl::getCallGate() const {
  Locked locked(*this);
  return gate_;
}

}  // namespace YV_1_1
