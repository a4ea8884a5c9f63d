#include "yveventdispatcher.h"

#include <utility>

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "yveventdispatcherimpl.h"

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
  // Counted from before the copy: once the app's listeners are taken out, a dispatch
  // either copied an empty set or is counted.
  EventsInFlight::Scope inFlight;
  ListenerSet copy;
  {
    Locked locked(*this);
    inFlight = EventsInFlight::Scope(inFlight_);
    copy = listeners_;
  }
  for (const auto& listener : copy) {
    listener->handleEvent(event);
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

void YVEventDispatcher::YVEventDispatcherImpl::setEventsInFlight(std::shared_ptr<EventsInFlight> counter) {
  Locked locked(*this);
  inFlight_ = std::move(counter);
}

std::shared_ptr<EventsInFlight> YVEventDispatcher::YVEventDispatcherImpl::getEventsInFlight() const {
  Locked locked(*this);
  return inFlight_;
}

}  // namespace YV_1_1
