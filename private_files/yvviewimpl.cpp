#include "private_files/yvviewimpl.h"

#include <utility>

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "views/vieweventhandlerpropagator.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView::YVViewImpl, L"YVView::YVViewImpl", YVEventDispatcher::YVEventDispatcherImpl, theModule())

YVView::YVViewImpl::YVViewImpl(uZ::BaseViewer* viewer, ViewType type) : type_(type), viewer_(viewer) {}

// The viewer holds the input handler too: it must leave the viewer before the impl goes.
YVView::YVViewImpl::~YVViewImpl() { YVViewImpl::invalidateView(); }

void YVView::YVViewImpl::init(YVView* view) {
  YVEventDispatcherImpl::init(view);
  owner_.store(view, std::memory_order_release);
  SmartPtr<ViewEventHandlerPropagator<YVViewImpl>> fresh(new ViewEventHandlerPropagator<YVViewImpl>());
  SmartPtr<ViewEventHandlerPropagator<YVViewImpl>> old;
  {
    Locked locked(*this);
    old = std::exchange(propagator_, fresh);
  }
  if (old) old->removeAppHandler();
  old.reset();
  fresh->setImpl(this);
  fresh->setViewer(getViewer());
  if (uZ::BaseViewer* viewer = getViewer()) viewer->addAppHandler(SmartPtr<uZ::EventHandler>(fresh.get()));
}

void YVView::YVViewImpl::onViewerDestroyed() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  invalidateView();
}

void YVView::YVViewImpl::invalidateView() {
  viewer_.store(nullptr, std::memory_order_release);
  SmartPtr<ViewEventHandlerPropagator<YVViewImpl>> propagator;
  {
    Locked locked(*this);
    propagator = std::move(propagator_);
  }
  // It keeps its own copy of the viewer, so it leaves the viewer it was registered with.
  if (propagator) propagator->removeAppHandler();
}

bool YVView::YVViewImpl::raise(const SmartPtr<YVEvent>& event) {
  dispatchEvent(event);
  return event->isConsumed();
}

bool YVView::YVViewImpl::raiseMouse(int kind, unsigned flags, POINT point) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVView* owner = getOwner();
  if (owner == nullptr) return false;
  return raise(SmartPtr<YVEvent>(new YVMouseEvent(kind, SmartPtr<YVView>(owner), flags, point)));
}

bool YVView::YVViewImpl::raiseKey(int kind, unsigned keyCode, unsigned repeatCount, unsigned flags) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVView* owner = getOwner();
  if (owner == nullptr) return false;
  return raise(SmartPtr<YVEvent>(new YVKeyEvent(kind, SmartPtr<YVView>(owner), keyCode, repeatCount, flags)));
}

bool YVView::YVViewImpl::OnLButtonDown(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::L_BUTTON_DOWN, f, p); }
bool YVView::YVViewImpl::OnLButtonUp(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::L_BUTTON_UP, f, p); }
bool YVView::YVViewImpl::OnLButtonDblClk(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::L_BUTTON_DBLCLK, f, p); }
bool YVView::YVViewImpl::OnRButtonDown(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::R_BUTTON_DOWN, f, p); }
bool YVView::YVViewImpl::OnRButtonUp(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::R_BUTTON_UP, f, p); }
bool YVView::YVViewImpl::OnMButtonDown(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::M_BUTTON_DOWN, f, p); }
bool YVView::YVViewImpl::OnMButtonUp(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::M_BUTTON_UP, f, p); }
bool YVView::YVViewImpl::OnMouseMove(unsigned f, POINT p) { return raiseMouse(YVMouseEvent::MOUSE_MOVE, f, p); }

bool YVView::YVViewImpl::OnMouseWheel(unsigned flags, std::int16_t delta, POINT point) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVView* owner = getOwner();
  if (owner == nullptr) return false;
  return raise(SmartPtr<YVEvent>(new YVMouseWheelEvent(0, SmartPtr<YVView>(owner), flags, point, delta)));
}

bool YVView::YVViewImpl::OnKeyDown(unsigned k, unsigned r, unsigned f) { return raiseKey(YVKeyEvent::KEY_DOWN, k, r, f); }
bool YVView::YVViewImpl::OnKeyUp(unsigned k, unsigned r, unsigned f) { return raiseKey(YVKeyEvent::KEY_UP, k, r, f); }

}  // namespace YV_1_1
