/*
 * Holds the state that an application object shares with the framework: status text, delayed
 * operations, restriction manager, settings and installations. Each lifecycle step first updates
 * its flags and then passes through lifecycle(), which records an event in a process-wide trace
 * and calls the installed hook. The view functions all go through openViewer, which creates a
 * viewer on the current model context and opens it before handing out a borrowed pointer.
 */
#include "uzlib/appinterface.h"

#include <utility>

#include "attributes/attr.h"
#include "platform/sync.h"
#include "uz3d/base3dviewer.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/models.h"
#include "uzlib/object.h"
#include "uzlib/restrictionmanager.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

// Field 0 of an application.
class Settings : public AttrContainer {
 public:
  Settings() {
    auto* pause = new Attr<double>(CreateNew, nullptr);
    // The value is set before the attribute is declared, so the container does not show this token
    // without its 0.05.
    pause->setValueUnchecked(0.05, nullptr, nullptr);
    declareAttributeAt(AppInterface::PointLoadPauseToken, L"pointLoadPause", pause);
  }
};

struct Trace {
  std::mutex lock;
  std::vector<AppInterface::LifecycleEvent> events;
  AppInterface::LifecycleHook hook;
};

Trace& trace() {
  static Trace* t = new Trace();  // outlives every application object, also at exit
  return *t;
}

}  // namespace

UZ_IMPLEMENT_CLASS(AppInterface, L"AppInterface", AttrContainer, frameworkModule())

AppInterface::AppInterface(CreateType type, const AttrContainer* source)
    : AttrContainer(type, source), settings_(new Settings()) {
  declareAttributeAt(CommandsChangedToken, L"commandsChanged", new Attr<int>(CreateNew, nullptr));
  declareAttributeAt(DeveloperOptionsToken, L"developerOptions", new Attr<bool>(CreateNew, nullptr));
  declareAttributeAt(ClippingToken, L"clipping", new Attr<bool>(CreateNew, nullptr));
}

// The derived parts are already destroyed when this event is sent, so a hook may use the object as
// an AppInterface and no more.
AppInterface::~AppInterface() { lifecycle(LifecycleOp::Destroyed); }

void AppInterface::init(CreateType, const AttrContainer*) {
  // The flag is set before the event, so a hook that looks at the object sees it initialised.
  initialised_.store(true, std::memory_order_release);
  lifecycle(LifecycleOp::Init);
}

void AppInterface::initTimers() {
  timersRunning_.store(true, std::memory_order_release);
  lifecycle(LifecycleOp::InitTimers);
}

void AppInterface::onInformExit() { lifecycle(LifecycleOp::InformExit); }

void AppInterface::cleanUp() {
  // Both flags fall before the CleanUp event goes out, so a hook sees the timers stopped and the
  // object no longer initialised.
  timersRunning_.store(false, std::memory_order_release);
  initialised_.store(false, std::memory_order_release);
  lifecycle(LifecycleOp::CleanUp);
}

// The path is not looked at, so null is accepted; the answer is 1 in any case.
int AppInterface::openDocumentFile(const wchar_t*) { return 1; }

int AppInterface::closeWorkspace() { return 1; }

void AppInterface::setStatusText(const String& text) { statusText_.set(text); }

SmartPtr<DelayedAppInterfaceOperations> AppInterface::getDelayedOperations() { return delayedOperations_.get(); }

void AppInterface::setDelayedOperations(SmartPtr<DelayedAppInterfaceOperations> queue) {
  delayedOperations_.set(std::move(queue));
}

String AppInterface::getStatusText() const { return statusText_.get(); }

String AppInterface::getAppStoreLink() const { return appStoreLink_.get(); }

void AppInterface::setAppStoreLink(const String& link) { appStoreLink_.set(link); }

void AppInterface::lifecycle(LifecycleOp op) const {
  LifecycleHook hook;
  {
    Trace& t = trace();
    std::lock_guard<std::mutex> lock(t.lock);
    // Events of all applications and threads share one list, in the order in which they got the
    // lock. The object pointer in an event is not an owning one, so after Destroyed it serves for
    // comparison only.
    t.events.push_back({op, this, getAppType(), yvplatform::GetCurrentThreadId()});
    // The hook is copied and called with the lock free, so it may read the events or replace
    // itself without blocking on the same mutex. A hook replaced at that moment can still get this
    // one call.
    hook = t.hook;
  }
  if (hook) hook(op, *this);
}

std::vector<AppInterface::LifecycleEvent> AppInterface::lifecycleEvents() {
  Trace& t = trace();
  std::lock_guard<std::mutex> lock(t.lock);
  // Returns a copy made under the lock, which later events do not change.
  return t.events;
}

void AppInterface::clearLifecycleEvents() {
  Trace& t = trace();
  std::lock_guard<std::mutex> lock(t.lock);
  t.events.clear();
}

void AppInterface::setLifecycleHook(LifecycleHook hook) {
  // Carries the former hook out of the locked block, so whatever it captured is destroyed with the
  // lock free.
  LifecycleHook old;
  {
    Trace& t = trace();
    std::lock_guard<std::mutex> lock(t.lock);
    old = std::exchange(t.hook, std::move(hook));
  }
}

SmartPtr<RestrictionManager> AppInterface::getRestrictionManager() { return restrictionManager_.get(); }

void AppInterface::setRestrictionManager(SmartPtr<RestrictionManager> manager) {
  restrictionManager_.set(std::move(manager));
}

// The pointer stays valid while this application holds the object.
AttrContainer* AppInterface::getField(unsigned token) const {
  // The settings are created with the application and never replaced in this code, while the
  // installations can be exchanged at run time and are therefore read through their locked holder.
  // Other tokens go to the base class.
  if (token == SettingsField) return settings_.get();
  return token == InstallationsField ? installations_.get().get() : AttrContainer::getField(token);
}

namespace {

// A viewer of the current context, opened (the list holds it, its listeners are told).
uZ3d::Base3dViewer* openViewer(BaseWindowDef::ViewerRole role, bool offScreen, int width, int height,
                               SmartPtr<Object> object) {
  SmartPtr<uZ3d::Base3dViewer> viewer = uZ3d::Base3dViewer::create(
      role, offScreen, width, height, Models::instance()->context(Models::CurrentContext), std::move(object));
  if (!viewer) return nullptr;
  viewer->open();
  // The local reference ends with this return. An open viewer lives on through the list, but one
  // that failed to open could die here, so null is returned for it.
  return viewer->isOpen() ? viewer.get() : nullptr;
}

}  // namespace

// The second object and the flag have no effect; the window gets the default size.
uZ3d::Base3dViewer* AppInterface::createView3d(SmartPtr<Object> object, SmartPtr<Object>, bool) {
  return openViewer(BaseWindowDef::ViewerRoleStandard, false, DefaultViewWidth, DefaultViewHeight, std::move(object));
}

uZ3d::Base3dViewer* AppInterface::createCorrespondenceView(SmartPtr<Object> object, bool, bool) {
  return openViewer(BaseWindowDef::ViewerRoleCorrespondence, false, DefaultViewWidth, DefaultViewHeight,
                    std::move(object));
}

uZ3d::Base3dViewer* AppInterface::createView3dOffscreen(SVec2d<int> size, SmartPtr<Object> object, SmartPtr<Object>,
                                                        bool) {
  // Here the caller's size is passed on as it is, without a range check.
  return openViewer(BaseWindowDef::ViewerRoleStandard, true, size.x, size.y, std::move(object));
}

void AppInterface::setInstallations(SmartPtr<AttrContainer> installations) {
  installations_.set(std::move(installations));
}

// Nothing is recorded for a toolbar, so onModuleUnload has nothing to take back.
void AppInterface::registerAppToolbar(const String&, unsigned, const Module&) {}

void AppInterface::onModuleUnload(const Module&) {}

int AppInterface::stringAttrGuardLevel() const { return 1; }

}  // namespace uZv7m5p1i3199t0
