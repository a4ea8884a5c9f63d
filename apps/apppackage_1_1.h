#pragma once
// The package of an app built against API 1.1: loads the app's library, starts the app
// with its own application host, passes the host's notifications on while it runs, and
// stops and unloads it again.
#include <mutex>

#include "apps/apppackage.h"
#include "apps/apppackagefactory.h"
#include "platform/export.h"
#include "platform/win32types.h"
#include "uzlib/baseviewer.h"
#include "uzlib/modelcontext.h"
#include "yvapp.h"
#include "yvapphost.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class YV_API AppPackage_1_1 : public AppPackage {
  UZ_DECLARE_CLASS()
 public:
  // The app library's entry points (yvapp.h).
  using Startup = YVAppStartupFunction;
  using Shutdown = YVAppShutdownFunction;
  // How long deactivation waits for calls into the app, and for its events in flight,
  // before it gives up closing the library (which then stays loaded).
  static constexpr unsigned kDrainMilliseconds = 10000;

  AppPackage_1_1();
  ~AppPackage_1_1() override;

  // 0 when the app's library loads and exports both entry points (loaded for the check
  // only; an active package answers 0 at once), else 1, 0x8802 or 0x8803.
  int validate() override;
  // Starts the app with an application host that wraps `context` (the open workspace, or
  // none) first. 0 (also when already active), 1, 0x8802 or 0x8803; a failed start is
  // undone completely.
  int activate(SmartPtr<ModelContext> context) override;
  // Stops the app: hands its Module to the host application (onModuleUnload), closes its
  // gate and waits for the calls into it and its events in flight, then its
  // yvAppShutdown, the host's deinit, and the library closed. Called from one of the app's
  // own callbacks, it does all of that at once but closes the library only once that
  // callback has returned into it and left the gate. Always 0.
  int deactivate() override;

  void informViewOpened(BaseViewer& viewer) override;
  void informViewClosed(BaseViewer& viewer) override;
  void informActiveViewChanged(BaseViewer& viewer) override;
  void informWorkspaceOpened(ModelContext& context) override;
  void informWorkspaceClosed(ModelContext& context) override;

  // The running app's host implementation (a reference the caller holds, so that a
  // deactivation on another thread cannot free it under the caller), or null.
  SmartPtr<YV_1_1::YVAppHost::YVAppHostImpl> getAppHostImpl() const;

 private:
  // Loads the app's library with the host executable's folder current; 0 and *module set,
  // or 0x8802 / 0x8803 (1 for a package without folder or manifest).
  int loadAppLibrary(HMODULE* module) const;
  // The steps of deactivate for an active package.
  void stop();

  mutable std::mutex hostLock_;  // guards host_ and hostImpl_ for readers on app threads
  SmartPtr<YV_1_1::YVAppHost> host_;
  SmartPtr<YV_1_1::YVAppHost::YVAppHostImpl> hostImpl_;
  Startup startup_ = nullptr;
  Shutdown shutdown_ = nullptr;
};

// The creator of API-1.1 packages that the library registers with the factory when it
// loads (a function-local static: built by the start-up file in its step).
AppPackageFactory::Creator* packageCreatorApi_1_1();

// The package as an API-1.1 package, or null (null argument, other package class).
YV_TEST_API SmartPtr<AppPackage_1_1> toAppPackage_1_1(const SmartPtr<const AppPackage>& package);

// The host implementation of the running app whose library has this module handle (an API
// object finds its app by the app's Module this way), or null.
YV_TEST_API SmartPtr<YV_1_1::YVAppHost::YVAppHostImpl> appHostImplOf(HINSTANCE module);

}  // namespace uZv7m5p1i3199t0
