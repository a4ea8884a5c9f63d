/*
 * Connects an app's view handle to a viewer of the host: opens viewers, finds what they show,
 * closes them, and turns their mouse and key input into events for the app. init stores the handle
 * and registers a propagator with the viewer; the input methods then build an event, dispatch it
 * and report whether it was consumed. The viewer pointer is atomic and the propagator is swapped
 * under a lock, because the viewer may be closed on another thread. After invalidateView,
 * liveViewer gives null and the operations that need a viewer end early.
 */
#include "private_files/yvviewimpl.h"

#include <utility>

#include "apps/apppackage_1_1.h"
#include "core/module_globals.h"
#include "host/heldifalive.h"
#include "platform/mfc.h"
#include "private_files/yvapphostimpl.h"
#include "private_files/yvattrcontainerimpl.h"
#include "uz3d/base3dviewer.h"
#include "uzlib/appinterface.h"
#include "uzlib/models.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"
#include "views/vieweventhandlerpropagator.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVView::YVViewImpl, L"YVView::YVViewImpl", YVEventDispatcher::YVEventDispatcherImpl, theModule())

YVView::YVViewImpl::YVViewImpl(uZ::BaseViewer* viewer, ViewType type)
    : type_(type), viewer_(viewer), key_(viewer ? viewer->getKeepAliveKey() : SmartPtr<uZ::BaseWindowKeepAliveKey>()) {}

// The raw pointer serves only as the sign that the view has not been invalidated; the counted
// reference comes from the keep-alive key taken in the constructor. Callers keep the result for
// the whole call and must expect null.
SmartPtr<uZ::BaseViewer> YVView::YVViewImpl::liveViewer() const {
  return getViewer() != nullptr && key_ ? key_->get() : SmartPtr<uZ::BaseViewer>();
}

SmartPtr<YVView> YVView::YVViewImpl::registeredView(uZ::BaseViewer* viewer, const Module& module) {
  if (viewer == nullptr) return {};
  SmartPtr<YVAppHost::YVAppHostImpl> host = uZ::appHostImplOf(module.getInstance());
  // The handle is looked up here, not made: it must already be registered with the module's app
  // host when the viewer comes back from its creation.
  SmartPtr<YVView> view = host ? host->findView(viewer).view : SmartPtr<YVView>();
  if (view) return view;
  // No handle, so nothing would ever close it: the viewer opened for the call goes again.
  // Through the list, which holds it while it is open: another thread may have closed and
  // released it meanwhile.
  for (const auto& open : uZ::BaseViewer::getViewerList())
    if (open.get() == viewer) open->closeWindow();
  return {};
}

SmartPtr<uZ::Object> YVView::YVViewImpl::frameworkObject(const YVObject* object) {
  if (object == nullptr || object->getAttrContainerImpl() == nullptr) return {};
  const SmartPtr<uZ::AttrContainer>& container = object->getAttrContainerImpl()->getContainer();
  // The class is checked before the downcast, since a container need not be a uZ::Object. A null
  // handle, an empty one and a container of another class all give null.
  if (!container || !container->getClassType()->isDerivedFrom(uZ::Object::Class())) return {};
  return SmartPtr<uZ::Object>(static_cast<uZ::Object*>(container.get()));
}

namespace {

// The host application, when the library runs inside the host.
uZ::AppInterface* hostApplication() {
  uZ::AppInterface* app = theMainApp();
  return app != nullptr && app->getAppType() == uZ::AppInterface::AppTypeHost ? app : nullptr;
}

}  // namespace

SmartPtr<YVView> YVView::YVViewImpl::createView(ViewType type, YVObject* object, const Module& module) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  uZ::AppInterface* app = hostApplication();
  if (app == nullptr || !theModels()->context(uZ::Models::CurrentContext)) return {};
  // This refuses handles without a container for every view type. A container that is not a
  // uZ::Object gets past it with a null target, which the cases below treat differently.
  if (object == nullptr || object->getAttrContainerImpl() == nullptr || !object->getAttrContainerImpl()->getContainer())
    return {};
  SmartPtr<uZ::Object> target = frameworkObject(object);
  uZ::BaseViewer* viewer = nullptr;
  switch (type) {
    case VIEW_3D:
      if (!target || target->getClassType()->isDerivedFrom(uZ::Picture::Class())) return {};
      viewer = app->createView3d(target, {}, true);
      break;
    case VIEW_CORRESPONDENCE_3D:
      if (!target) return {};
      // For a target of another class the viewer stays null, and registeredView turns that into a
      // null handle.
      if (target->getClassType()->isDerivedFrom(uZ::PtSetFolder::Class()))
        viewer = app->createCorrespondenceView(target, true, true);
      break;
    case VIEW_OFFSCREEN_3D: viewer = app->createView3dOffscreen({4096, 4096}, target, {}, false); break;
    default: return {};
  }
  return registeredView(viewer, module);
}

YVObject YVView::YVViewImpl::getObject(const Module& module) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::BaseViewer> viewer = liveViewer();
  if (!viewer) return {};
  SmartPtr<uZ::Object> shown = viewer->getViewedObject();
  SmartPtr<uZ::ModelContext> context = theModels()->context(uZ::Models::CurrentContext);
  if (!context) return {};
  SmartPtr<YVAppHost::YVAppHostImpl> host = uZ::appHostImplOf(module.getInstance());
  if (!host) return {};
  // The result pairs the shown object with the app's own workspace for the current model context,
  // so without a registered workspace there is only an empty YVObject to return.
  YVAppHost::YVAppHostImpl::WorkspaceEntry entry = host->findWorkspace(context);
  if (!entry.impl) return {};
  // A viewer of the whole model shows its root.
  if (!shown) shown = SmartPtr<uZ::Object>(context->root().get());
  return YVObject(YVAttrContainer::YVAttrContainerImpl(SmartPtr<uZ::AttrContainer>(shown.get()),
                                                       SmartPtr<YVWorkspace::YVWorkspaceImpl>(entry.impl)));
}

void YVView::YVViewImpl::closeView() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::BaseViewer> viewer = liveViewer();
  if (!viewer) return;
  // The counted reference keeps the viewer alive across both steps. The view is invalidated even
  // if closing the window does not itself lead to onViewerDestroyed.
  viewer->closeWindow();
  invalidateView();
}

// The viewer holds the input handler too: it must leave the viewer before the impl goes.
YVView::YVViewImpl::~YVViewImpl() { YVViewImpl::invalidateView(); }

void YVView::YVViewImpl::init(YVView* view) {
  YVEventDispatcherImpl::init(view);
  owner_.store(view, std::memory_order_release);
  SmartPtr<ViewEventHandlerPropagator<YVViewImpl>> fresh(new ViewEventHandlerPropagator<YVViewImpl>());
  SmartPtr<ViewEventHandlerPropagator<YVViewImpl>> old;
  {
    // Only the exchange happens under the lock; the old propagator is unregistered and released
    // after it. Removing it keeps a repeated init from leaving two handlers on the viewer, which
    // would raise each input twice.
    Locked locked(*this);
    old = std::exchange(propagator_, fresh);
  }
  if (old) old->removeAppHandler();
  old.reset();
  // The propagator gets its impl and viewer before it is registered, because input may reach it as
  // soon as the viewer knows it. On an invalidated view it is kept but registered nowhere.
  fresh->setImpl(this);
  fresh->setViewer(getViewer());
  if (uZ::BaseViewer* viewer = getViewer()) viewer->addAppHandler(SmartPtr<uZ::EventHandler>(fresh.get()));
}

void YVView::YVViewImpl::onViewerDestroyed() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  // This call is virtual, so a 3D view takes its drawables out of the scene before the viewer
  // pointer is cleared. The destructor names the base version instead, as the derived part is gone
  // by then.
  invalidateView();
}

void YVView::YVViewImpl::invalidateView() {
  // Cleared first, so that new calls to liveViewer already get null while the handler is being
  // removed. A call that got its reference earlier can still finish with it.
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
  // Dispatch runs to its end before the flag is read, so a listener's decision to consume the
  // event is what the input's sender gets back.
  dispatchEvent(event);
  return event->isConsumed();
}

SmartPtr<YVView> YVView::YVViewImpl::heldOwner() const {
  // Not revived: once its last reference went, the handle is being destroyed (its
  // destructor unregisters the input handler, and input may arrive until then).
  return heldIfAlive(getOwner());
}

bool YVView::YVViewImpl::raiseMouse(int kind, unsigned flags, POINT point) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  // The reference is held until dispatch is over, so the handle survives a listener that drops the
  // app's last reference to it. Without a living handle the input counts as not consumed.
  SmartPtr<YVView> owner = heldOwner();
  if (!owner) return false;
  return raise(SmartPtr<YVEvent>(new YVMouseEvent(kind, owner, flags, point)));
}

bool YVView::YVViewImpl::raiseKey(int kind, unsigned keyCode, unsigned repeatCount, unsigned flags) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<YVView> owner = heldOwner();
  if (!owner) return false;
  return raise(SmartPtr<YVEvent>(new YVKeyEvent(kind, owner, keyCode, repeatCount, flags)));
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
  SmartPtr<YVView> owner = heldOwner();
  if (!owner) return false;
  // The wheel needs an event class of its own for the signed delta. On Windows one notch is 120,
  // so two notches towards the user arrive as -240.
  return raise(SmartPtr<YVEvent>(new YVMouseWheelEvent(0, owner, flags, point, delta)));
}

bool YVView::YVViewImpl::OnKeyDown(unsigned k, unsigned r, unsigned f) { return raiseKey(YVKeyEvent::KEY_DOWN, k, r, f); }
bool YVView::YVViewImpl::OnKeyUp(unsigned k, unsigned r, unsigned f) { return raiseKey(YVKeyEvent::KEY_UP, k, r, f); }

}  // namespace YV_1_1
