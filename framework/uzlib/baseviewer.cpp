/*
 * Keeps the process-wide list of open viewers and passes window input to the handlers registered
 * on each viewer. open() lists a viewer and tells the listeners; close() takes it off, tells the
 * listeners and then clears the key through which others reach the window. Input runs through
 * deliver(), which calls the handlers in order until one answers true, and each registration has a
 * gate that rmAppHandler closes and drains. Shared lists are copied or changed under a mutex, and
 * callbacks run after it is released.
 */
#include "uzlib/baseviewer.h"

#include <algorithm>
#include <utility>

#include "uzlib/models.h"
#include "uzlib/object.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

// One mutex guards all three members. The active viewer, when set, is also in the open list:
// makeActiveViewer checks this and close() resets it.
struct ViewerList {
  std::mutex lock;
  std::vector<SmartPtr<BaseViewer>> open;
  SmartPtr<BaseViewer> active;
  std::vector<SmartPtr<ViewerListListener>> listeners;
};

ViewerList& viewerList() {
  // The list is never deleted, so code that runs during process exit can still use it.
  static ViewerList* list = new ViewerList();  // lives as long as the process
  return *list;
}

// The copy holds counted references, so a listener removed during a round stays alive until the
// round ends, and listeners may change the list from their callbacks.
std::vector<SmartPtr<ViewerListListener>> listenersOf(ViewerList& list) {
  std::lock_guard<std::mutex> lock(list.lock);
  return list.listeners;
}

}  // namespace

UZ_IMPLEMENT_CLASS(EventHandler, L"EventHandler", BaseNode, frameworkModule())

EventHandler::~EventHandler() = default;
// The false defaults let a subclass override just the callbacks it needs; deliver() goes on to the
// next handler for the others.
bool EventHandler::OnLButtonDown(unsigned, POINT) { return false; }
bool EventHandler::OnLButtonUp(unsigned, POINT) { return false; }
bool EventHandler::OnLButtonDblClk(unsigned, POINT) { return false; }
bool EventHandler::OnRButtonDown(unsigned, POINT) { return false; }
bool EventHandler::OnRButtonUp(unsigned, POINT) { return false; }
bool EventHandler::OnMButtonDown(unsigned, POINT) { return false; }
bool EventHandler::OnMButtonUp(unsigned, POINT) { return false; }
bool EventHandler::OnMouseMove(unsigned, POINT) { return false; }
bool EventHandler::OnMouseWheel(unsigned, std::int16_t, POINT) { return false; }
bool EventHandler::OnKeyDown(unsigned, unsigned, unsigned) { return false; }
bool EventHandler::OnKeyUp(unsigned, unsigned, unsigned) { return false; }

UZ_IMPLEMENT_CLASS(BaseWindowKeepAliveKey, L"BaseWindowKeepAliveKey", BaseNode, frameworkModule())

BaseWindowKeepAliveKey::~BaseWindowKeepAliveKey() = default;

SmartPtr<BaseViewer> BaseWindowKeepAliveKey::get() const {
  // The viewer's destructor also takes this lock in clear(), so the memory behind window_ stays
  // valid while the reference is tried.
  std::lock_guard<std::mutex> lock(lock_);
  SmartPtr<BaseViewer> held;
  // A window whose last reference went is dying: it is gone for the key too.
  BaseViewer* window = window_;
  // The try has already counted the reference, and the swap hands it to held without counting it
  // again.
  if (BaseNode::tryAddReference(window)) held.swap(window);
  return held;
}

void BaseWindowKeepAliveKey::clear() {
  std::lock_guard<std::mutex> lock(lock_);
  window_ = nullptr;
}

UZ_IMPLEMENT_CLASS(ViewerListListener, L"ViewerListListener", BaseNode, frameworkModule())

ViewerListListener::~ViewerListListener() = default;
void ViewerListListener::viewerOpened(BaseViewer&) {}
void ViewerListListener::viewerClosed(BaseViewer&) {}

UZ_IMPLEMENT_CLASS(BaseViewer, L"BaseViewer", BaseNode, frameworkModule())

BaseViewer::BaseViewer(BaseWindowDef::ViewerType type, BaseWindowDef::ViewerRole role)
    : type_(type), role_(role), key_(new BaseWindowKeepAliveKey(this)) {}

// Holders may keep the key after the viewer is gone. Clearing here also covers a viewer that was
// never closed; a second clear changes nothing.
BaseViewer::~BaseViewer() { key_->clear(); }

SmartPtr<Object> BaseViewer::getViewedObject() const {
  std::lock_guard<std::mutex> lock(objectLock_);
  return object_;
}

void BaseViewer::setViewedObject(SmartPtr<Object> object) {
  std::lock_guard<std::mutex> lock(objectLock_);
  object_ = std::move(object);
}

void BaseViewer::closeWindow() { close(); }

void BaseViewer::refresh(int, const SmartPtr<Object>&) {}

void BaseViewer::addViewerListListener(const SmartPtr<ViewerListListener>& listener) {
  ViewerList& list = viewerList();
  std::lock_guard<std::mutex> lock(list.lock);
  if (listener && std::find(list.listeners.begin(), list.listeners.end(), listener) == list.listeners.end())
    list.listeners.push_back(listener);
}

void BaseViewer::rmViewerListListener(const SmartPtr<ViewerListListener>& listener) {
  // Declared before the lock guard, so it is destroyed after it: a listener whose last reference
  // goes here is destroyed with the mutex free.
  SmartPtr<ViewerListListener> removed;
  ViewerList& list = viewerList();
  std::lock_guard<std::mutex> lock(list.lock);
  auto it = std::find(list.listeners.begin(), list.listeners.end(), listener);
  if (it == list.listeners.end()) return;
  removed = std::move(*it);
  list.listeners.erase(it);
}

bool BaseViewer::addAppHandler(const SmartPtr<EventHandler>& handler) {
  if (!handler) return false;
  std::lock_guard<std::mutex> lock(handlerLock_);
  if (std::any_of(handlers_.begin(), handlers_.end(), [&](const Registration& r) { return r.handler == handler; }))
    return false;
  // Each registration gets a new gate, so a handler that was removed and is added again does not
  // meet its old, closed one.
  handlers_.push_back({handler, std::make_shared<yvplatform::CallGate>()});
  return true;
}

bool BaseViewer::rmAppHandler(const SmartPtr<EventHandler>& handler) {
  Registration removed;
  {
    std::lock_guard<std::mutex> lock(handlerLock_);
    auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [&](const Registration& r) { return r.handler == handler; });
    if (it == handlers_.end()) return false;
    removed = std::move(*it);
    handlers_.erase(it);
  }
  // No new call of it starts; wait for those on other threads, which may run right now.
  removed.calls->close();
  // The wait runs without handlerLock_, so a handler still running can itself use the handler
  // list. When the time is up, the removal still counts as done and the result is true.
  if (!removed.calls->drain(HandlerWaitMilliseconds)) {
    // There may be no model list, in which case the timeout goes unlogged.
    if (Models* models = Models::list)
      models->appendLogMsgExt(L"Gave up waiting for an input handler after 10 s.", Models::kLogLevelInfo, "baseviewer",
                              __LINE__, nullptr);
  }
  return true;  // the reference goes here, outside the lock
}

std::size_t BaseViewer::appHandlerCount() const {
  std::lock_guard<std::mutex> lock(handlerLock_);
  return handlers_.size();
}

template <class Call>
bool BaseViewer::deliver(Call call) {
  std::vector<Registration> handlers;
  {
    std::lock_guard<std::mutex> lock(handlerLock_);
    // The copy shares the gates with handlers_, so a removal during the round still stops a
    // handler that has not been reached. A handler added during the round first sees the next
    // input.
    handlers = handlers_;
  }
  for (const Registration& r : handlers) {
    // A handler removed meanwhile is not called any more; the pass leaves also when the
    // handler throws.
    yvplatform::CallGate::Pass pass = r.calls->enter();
    if (pass && call(*r.handler)) return true;
  }
  return false;
}

// The lambdas here and below can capture the arguments by reference because deliver() finishes
// calling them before it returns.
bool BaseViewer::inputLButtonDown(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnLButtonDown(f, p); }); }
bool BaseViewer::inputLButtonUp(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnLButtonUp(f, p); }); }
bool BaseViewer::inputLButtonDblClk(unsigned f, POINT p) {
  return deliver([&](EventHandler& h) { return h.OnLButtonDblClk(f, p); });
}
bool BaseViewer::inputRButtonDown(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnRButtonDown(f, p); }); }
bool BaseViewer::inputRButtonUp(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnRButtonUp(f, p); }); }
bool BaseViewer::inputMButtonDown(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnMButtonDown(f, p); }); }
bool BaseViewer::inputMButtonUp(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnMButtonUp(f, p); }); }
bool BaseViewer::inputMouseMove(unsigned f, POINT p) { return deliver([&](EventHandler& h) { return h.OnMouseMove(f, p); }); }
bool BaseViewer::inputMouseWheel(unsigned f, std::int16_t d, POINT p) {
  return deliver([&](EventHandler& h) { return h.OnMouseWheel(f, d, p); });
}
bool BaseViewer::inputKeyDown(unsigned k, unsigned r, unsigned f) {
  return deliver([&](EventHandler& h) { return h.OnKeyDown(k, r, f); });
}
bool BaseViewer::inputKeyUp(unsigned k, unsigned r, unsigned f) { return deliver([&](EventHandler& h) { return h.OnKeyUp(k, r, f); }); }

void BaseViewer::open() {
  ViewerList& list = viewerList();
  {
    std::lock_guard<std::mutex> lock(list.lock);
    for (const auto& v : list.open)
      if (v.get() == this) return;
    list.open.emplace_back(this);
  }
  for (const auto& listener : listenersOf(list)) listener->viewerOpened(*this);
}

void BaseViewer::close() {
  // These references outlive the block below and keep the viewer alive through the listener calls
  // and the clearing of its key, even when the list held the last one.
  SmartPtr<BaseViewer> removed, wasActive;
  {
    ViewerList& list = viewerList();
    std::lock_guard<std::mutex> lock(list.lock);
    auto it = std::find_if(list.open.begin(), list.open.end(), [&](const auto& v) { return v.get() == this; });
    // A viewer that is not open leaves here, so the listeners hear of each closing once, also when
    // two threads close it together.
    if (it == list.open.end()) return;
    removed = std::move(*it);
    list.open.erase(it);
    if (list.active.get() == this) wasActive = std::move(list.active);
  }
  // Told while the window key still gives the viewer: the views let go of what they put
  // into its scene then.
  for (const auto& listener : listenersOf(viewerList())) listener->viewerClosed(*this);
  key_->clear();
  // The references go here, outside the lock; this may be the last one.
}

bool BaseViewer::isOpen() const {
  ViewerList& list = viewerList();
  std::lock_guard<std::mutex> lock(list.lock);
  return std::any_of(list.open.begin(), list.open.end(), [&](const auto& v) { return v.get() == this; });
}

bool BaseViewer::makeActiveViewer() {
  // Takes the previous active viewer's reference out of the list and, declared before the guard,
  // drops it only after the unlock.
  SmartPtr<BaseViewer> old;
  ViewerList& list = viewerList();
  std::lock_guard<std::mutex> lock(list.lock);
  if (std::none_of(list.open.begin(), list.open.end(), [&](const auto& v) { return v.get() == this; })) return false;
  old = std::exchange(list.active, SmartPtr<BaseViewer>(this));
  return true;
}

std::vector<SmartPtr<BaseViewer>> BaseViewer::getViewerList() {
  ViewerList& list = viewerList();
  std::lock_guard<std::mutex> lock(list.lock);
  return list.open;
}

std::vector<SmartPtr<BaseViewer>> BaseViewer::getViewerList(const SmartPtr<Object>& object,
                                                            BaseWindowDef::ViewerType type,
                                                            BaseWindowDef::ViewerRole role) {
  std::vector<SmartPtr<BaseViewer>> matching;
  // Works on a counted copy of the list, so the virtual getViewedObject() runs without the list
  // mutex, and matches can be moved out without touching the real list.
  for (SmartPtr<BaseViewer>& v : getViewerList()) {
    if (v->getViewerType() != type || v->getViewerRole() != role) continue;
    // A null object skips this test: with type ViewerType2d and role ViewerRoleStandard, every
    // open viewer of that pair matches, whatever it shows.
    if (object && v->getViewedObject() != object) continue;
    matching.push_back(std::move(v));
  }
  return matching;
}

// The result is a counted reference that stays valid if the viewer closes meanwhile, and is null
// when none is active.
SmartPtr<BaseViewer> BaseViewer::getActiveLeadViewer() {
  ViewerList& list = viewerList();
  std::lock_guard<std::mutex> lock(list.lock);
  return list.active;
}

}  // namespace uZv7m5p1i3199t0
