#pragma once
// The framework's application object. The host registers its own (type 1); a library that
// runs without a host registers one of its own. Its operations are the framework's; an
// application overrides only what it must.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/lockedvalue.h"
#include "yvbase/module.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZ3dv7m5p1i3199t0 {
class Base3dViewer;
}

namespace uZv7m5p1i3199t0 {

class DelayedAppInterfaceOperations;
class Object;
class RestrictionManager;

class UZ_API AppInterface : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  // Application types the system tells apart: 0 none given, 1 the host application,
  // 6 the interfaces library running without a host.
  enum AppType : int { AppTypeNone = 0, AppTypeHost = 1, AppTypeInterfaces = 6 };

  explicit AppInterface(CreateType type = CreateNew, const AttrContainer* source = nullptr);
  AppInterface(const AppInterface&) = delete;
  AppInterface& operator=(const AppInterface&) = delete;
  ~AppInterface() override;

  int getAppType() const noexcept { return appType_.load(std::memory_order_acquire); }
  void setAppType(int type) noexcept { appType_.store(type, std::memory_order_release); }

  // Prepares the application part (every application, also inside the host).
  virtual void init(CreateType type = CreateNew, const AttrContainer* source = nullptr);
  // Starts the application's timers; runs on the UI thread.
  virtual void initTimers();
  // Tells the application that the process is about to end.
  virtual void onInformExit();
  // Releases what init and initTimers set up.
  virtual void cleanUp();
  // The text of the status line.
  virtual void setStatusText(const String& text);
  // Opens a workspace file as the application's workspace (it becomes the current model
  // context) and answers a framework result code; the base opens nothing and answers 1.
  virtual int openDocumentFile(const wchar_t* path);
  // Closes the application's current workspace; the base closes nothing and answers 1.
  virtual int closeWorkspace();

  // Opens a framework 3D viewer and returns it (null when none could be made): a 3D view of
  // an object, a correspondence view of a point-set folder, an off-screen view of a size.
  // The defaults make a viewer of the current model context that shows the object (null:
  // the whole model; the second object and the flags are accepted for the call shape), of
  // DefaultViewWidth x DefaultViewHeight pixels on screen, and open it: the viewer list
  // holds it, and its listeners (the host's forwarding to the app manager) are told before
  // the call returns, so apps have their view of it by then.
  virtual uZ3dv7m5p1i3199t0::Base3dViewer* createView3d(SmartPtr<Object> object, SmartPtr<Object> second, bool flag);
  virtual uZ3dv7m5p1i3199t0::Base3dViewer* createCorrespondenceView(SmartPtr<Object> object, bool flag1, bool flag2);
  virtual uZ3dv7m5p1i3199t0::Base3dViewer* createView3dOffscreen(SVec2d<int> size, SmartPtr<Object> object,
                                                                 SmartPtr<Object> second, bool flag);
  static constexpr int DefaultViewWidth = 800;
  static constexpr int DefaultViewHeight = 600;

  // Field 0: the application's settings. Its attribute 6 (a double) is the point loader's
  // pause between background loads in seconds; while someone waits for a view's points it
  // is 0.0.
  static constexpr unsigned SettingsField = 0;
  static constexpr unsigned PointLoadPauseToken = 6;

  // The application's UI queue (null when it has none). The host sets one up over its UI
  // thread.
  virtual SmartPtr<DelayedAppInterfaceOperations> getDelayedOperations();
  void setDelayedOperations(SmartPtr<DelayedAppInterfaceOperations> queue);

  // The host's permission manager for commands (null when it has none).
  virtual SmartPtr<RestrictionManager> getRestrictionManager();
  void setRestrictionManager(SmartPtr<RestrictionManager> manager);
  // An app registered a toolbar of its module's resources; the default does nothing.
  virtual void registerAppToolbar(const String& name, unsigned id, const Module& module);
  // An app's module is about to be unloaded (before the app shuts down); the default does
  // nothing.
  virtual void onModuleUnload(const Module& module);

  // How strongly the texts of guarded attributes (token 1 of an Object) are kept from the
  // API's text accessors: above 0 withholds them, 0 or less leaves them open. The host
  // decides; the framework's default withholds.
  virtual int stringAttrGuardLevel() const;
  // Field 7: the host's installation record (an Installations object), null until set.
  static constexpr unsigned InstallationsField = 7;
  AttrContainer* getField(unsigned token) const override;
  void setInstallations(SmartPtr<AttrContainer> installations);

  // The attribute that is touched whenever the registered or permitted commands change.
  static constexpr unsigned CommandsChangedToken = 162;
  // The host's clipping setting (bool): on, point collections keep to the enabled clipping
  // boxes of what the user looks at.
  static constexpr unsigned ClippingToken = 250;
  // The "Apps" dialog's developer options (bool): on, packing and installing unpacked app
  // folders are offered. Kept here so that it lasts from one opening of the dialog to the next.
  static constexpr unsigned DeveloperOptionsToken = 247;

  // The address of the online app store; empty unless the host set one.
  virtual String getAppStoreLink() const;
  void setAppStoreLink(const String& link);
  // The application object's attributes belong to no model context, so no model lock
  // covers them: whoever changes one holds this lock (re-entrant: an observer told of the
  // change may change another).
  std::recursive_mutex& attributeLock() const noexcept { return attributeLock_; }

  String getStatusText() const;
  bool isInitialised() const noexcept { return initialised_.load(std::memory_order_acquire); }
  bool timersRunning() const noexcept { return timersRunning_.load(std::memory_order_acquire); }

  // Test hooks: every lifecycle operation of every application object is recorded (with
  // the object, its type then and the calling thread) and then handed to the hook, which
  // may block to stand for a slow operation.
  enum class LifecycleOp { Init, InitTimers, InformExit, CleanUp, Destroyed };
  struct LifecycleEvent {
    LifecycleOp op;
    const AppInterface* app;
    int appType;
    DWORD threadId;
  };
  using LifecycleHook = std::function<void(LifecycleOp, const AppInterface&)>;
  static std::vector<LifecycleEvent> lifecycleEvents();
  static void clearLifecycleEvents();
  static void setLifecycleHook(LifecycleHook hook);

 private:
  void lifecycle(LifecycleOp op) const;

  mutable std::recursive_mutex attributeLock_;
  std::atomic<int> appType_{AppTypeNone};
  std::atomic<bool> initialised_{false};
  std::atomic<bool> timersRunning_{false};
  LockedValue<String> statusText_;
  LockedValue<SmartPtr<DelayedAppInterfaceOperations>> delayedOperations_;
  LockedValue<SmartPtr<RestrictionManager>> restrictionManager_;
  LockedValue<SmartPtr<AttrContainer>> installations_;
  const SmartPtr<AttrContainer> settings_;
  LockedValue<String> appStoreLink_;
};

}  // namespace uZv7m5p1i3199t0
