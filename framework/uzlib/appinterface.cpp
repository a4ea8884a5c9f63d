#include "uzlib/appinterface.h"

#include <utility>

#include "attributes/attr.h"
#include "platform/sync.h"
#include "uzlib/restrictionmanager.h"
#include "uzlib/delayedoperations.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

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

AppInterface::AppInterface(CreateType type, const AttrContainer* source) : AttrContainer(type, source) {
  declareAttributeAt(CommandsChangedToken, L"commandsChanged", new Attr<int>(CreateNew, nullptr));
  declareAttributeAt(DeveloperOptionsToken, L"developerOptions", new Attr<bool>(CreateNew, nullptr));
  declareAttributeAt(ClippingToken, L"clipping", new Attr<bool>(CreateNew, nullptr));
}

AppInterface::~AppInterface() { lifecycle(LifecycleOp::Destroyed); }

void AppInterface::init(CreateType, const AttrContainer*) {
  initialised_.store(true, std::memory_order_release);
  lifecycle(LifecycleOp::Init);
}

void AppInterface::initTimers() {
  timersRunning_.store(true, std::memory_order_release);
  lifecycle(LifecycleOp::InitTimers);
}

void AppInterface::onInformExit() { lifecycle(LifecycleOp::InformExit); }

void AppInterface::cleanUp() {
  timersRunning_.store(false, std::memory_order_release);
  initialised_.store(false, std::memory_order_release);
  lifecycle(LifecycleOp::CleanUp);
}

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
    t.events.push_back({op, this, getAppType(), yvplatform::GetCurrentThreadId()});
    hook = t.hook;
  }
  if (hook) hook(op, *this);
}

std::vector<AppInterface::LifecycleEvent> AppInterface::lifecycleEvents() {
  Trace& t = trace();
  std::lock_guard<std::mutex> lock(t.lock);
  return t.events;
}

void AppInterface::clearLifecycleEvents() {
  Trace& t = trace();
  std::lock_guard<std::mutex> lock(t.lock);
  t.events.clear();
}

void AppInterface::setLifecycleHook(LifecycleHook hook) {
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
  return token == InstallationsField ? installations_.get().get() : AttrContainer::getField(token);
}

void AppInterface::setInstallations(SmartPtr<AttrContainer> installations) {
  installations_.set(std::move(installations));
}

void AppInterface::registerAppToolbar(const String&, unsigned, const Module&) {}

int AppInterface::stringAttrGuardLevel() const { return 1; }

}  // namespace uZv7m5p1i3199t0
