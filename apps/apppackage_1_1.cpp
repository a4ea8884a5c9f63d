#include "apps/apppackage_1_1.h"

#include <memory>
#include <utility>

#include "apps/appmanager.h"
#include "apps/appstatus.h"
#include "apps/packageaccess.h"
#include "core/module_globals.h"
#include "host/appcall.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "platform/utf8.h"
#include "private_files/yvapphostimpl.h"
#include "uzbase/apppaths.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/models.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

using HostImpl = YV_1_1::YVAppHost::YVAppHostImpl;

constexpr const char* kSourceFile = "apppackage_1_1";
// A short pause after loading, before the current directory goes back.
constexpr DWORD kLoadPauseMilliseconds = 10;

void log(const String& text, int line) {
  YV_1_1::theModels()->appendLogMsgExt(text, Models::kLogLevelInfo, kSourceFile, line, nullptr);
}

// Tells the host application's observers that the commands may have changed.
void touchCommandsChanged() {
  AppInterface* app = YV_1_1::theMainApp();
  if (app == nullptr) return;
  AllocMain lock(true, YV_1_1::theModels()->context(Models::CurrentContext));
  if (Attribute* attribute = app->getAttribute(AppInterface::CommandsChangedToken)) attribute->touch(nullptr, nullptr);
}

// The app's own code may throw: nothing of it leaves into the host, and the log tells.
int callStartup(AppPackage_1_1::Startup startup, SmartPtr<YV_1_1::YVAppHost>& host, HINSTANCE module) {
  int result = -1;
  YV_1_1::containAppCall(L"yvAppStartup", [&] { result = startup(host, module); });
  return result;
}

void callShutdown(AppPackage_1_1::Shutdown shutdown) {
  YV_1_1::containAppCall(L"yvAppShutdown", [&] { shutdown(); });
}

// The host application learns of the app's Module before the app shuts down.
void tellHostOfUnload(HINSTANCE module) {
  AppInterface* app = YV_1_1::theMainApp();
  if (app == nullptr) return;
  if (const Module* found = Module::find(module)) app->onModuleUnload(*found);
}

// Closes the app's library once nothing of the app runs: when the calls into it have
// drained (`quiet`), at once, or, when the closing thread is itself inside one of them (an
// app that deactivates itself from its task or listener), once that call has returned into
// the library and left the gate. Otherwise the library stays loaded: closing it could run
// freed code on the threads still inside it.
void closeAppLibrary(const std::shared_ptr<yvplatform::CallGate>& gate, HMODULE module, bool quiet,
                     const String& appName) {
  if (!quiet) {
    log(String(L"Calls into app ") + appName + String(L" still in progress: its library stays loaded."), __LINE__);
    return;
  }
  gate->whenEmpty([module] { yvplatform::freeLibrary(module); });
}

}  // namespace

UZ_IMPLEMENT_CLASS(AppPackage_1_1, L"AppPackage_1_1", AppPackage, YV_1_1::theModule())

AppPackage_1_1::AppPackage_1_1() = default;

AppPackage_1_1::~AppPackage_1_1() {
  if (isActive()) deactivate();
}

int AppPackage_1_1::loadAppLibrary(HMODULE* module) const {
  SmartPtr<const Directory> folder = getDirectory();
  if (!folder || !folder->exists() || !getManifest()) return kAppFailed;
  const std::string library = packageLibraryPath(*this);
  SmartPtr<File> file = library.empty() ? SmartPtr<File>() : File::fromString(String(library));
  if (!file || !file->exists()) return kAppDllMissing;

  // The app's own dependencies are looked for from the host's folder while it loads.
  const String saved = getCurrentDirectoryPath();
  setCurrentDirectoryPath(uZ::getDirectory(getApplicationFilePath()));
  std::string error;
  *module = yvplatform::loadLibrary(library, &error);
  if (*module != nullptr) yvplatform::Sleep(kLoadPauseMilliseconds);
  setCurrentDirectoryPath(saved);
  if (*module == nullptr) {
    log(String(L"Could not load app library: ") + String(yvplatform::fromUtf8(error)), __LINE__);
    return kAppDllNotLoadable;
  }
  return 0;
}

int AppPackage_1_1::validate() {
  if (isActive()) return 0;
  HMODULE module = nullptr;
  if (const int loaded = loadAppLibrary(&module); loaded != 0) return loaded;
  const bool complete = yvplatform::getProcAddress(module, YV_APP_STARTUP_NAME) != nullptr &&
                        yvplatform::getProcAddress(module, YV_APP_SHUTDOWN_NAME) != nullptr;
  yvplatform::freeLibrary(module);
  return complete ? kAppOk : kAppDllNotLoadable;
}

int AppPackage_1_1::activate(SmartPtr<ModelContext> context) {
  if (isActive()) return 0;
  HMODULE module = nullptr;
  if (const int loaded = loadAppLibrary(&module); loaded != 0) return loaded;
  auto startup = reinterpret_cast<Startup>(yvplatform::getProcAddress(module, YV_APP_STARTUP_NAME));
  auto shutdown = reinterpret_cast<Shutdown>(yvplatform::getProcAddress(module, YV_APP_SHUTDOWN_NAME));
  if (startup == nullptr || shutdown == nullptr) {
    yvplatform::freeLibrary(module);
    return kAppDllNotLoadable;
  }

  SmartPtr<HostImpl> impl(new HostImpl(packageAppName(*this)));
  SmartPtr<YV_1_1::YVAppHost> host(new YV_1_1::YVAppHost(impl));
  impl->init(host.get(), std::move(context));
  if (callStartup(startup, host, module) != 0) {
    callShutdown(shutdown);
    impl->deinit();
    host.reset();
    const bool quiet = impl->waitForEventsInFlight(kDrainMilliseconds);
    const std::shared_ptr<yvplatform::CallGate> gate = impl->callGate();
    impl.reset();
    closeAppLibrary(gate, module, quiet, packageAppName(*this));
    return kAppDllNotLoadable;
  }

  {
    std::lock_guard<std::mutex> locked(hostLock_);
    host_ = host;
    hostImpl_ = impl;
    startup_ = startup;
    shutdown_ = shutdown;
  }
  setModule(module);
  setActive(true);
  return 0;
}

int AppPackage_1_1::deactivate() {
  if (isActive()) stop();
  touchCommandsChanged();
  return 0;
}

void AppPackage_1_1::stop() {
  SmartPtr<HostImpl> impl;
  Shutdown shutdown = nullptr;
  {
    std::lock_guard<std::mutex> locked(hostLock_);
    impl = hostImpl_;
    shutdown = shutdown_;
  }
  const HMODULE module = getModule();
  tellHostOfUnload(module);

  // No new calls into the app; those under way (its events in flight included) finish
  // first, but for those of this very thread.
  impl->callGate()->close();
  bool quiet = impl->waitForEventsInFlight(kDrainMilliseconds);

  callShutdown(shutdown);
  impl->deinit();
  SmartPtr<YV_1_1::YVAppHost> host;
  {
    std::lock_guard<std::mutex> locked(hostLock_);
    host = std::exchange(host_, {});
    hostImpl_.reset();
    startup_ = nullptr;
    shutdown_ = nullptr;
  }
  host.reset();  // outside the lock: the last reference may run the app's destructors
  // Deliveries that the shutdown itself started.
  quiet = impl->waitForEventsInFlight(kDrainMilliseconds) && quiet;
  const std::shared_ptr<yvplatform::CallGate> gate = impl->callGate();
  impl.reset();
  setModule(nullptr);
  setActive(false);
  closeAppLibrary(gate, module, quiet, packageAppName(*this));
}

SmartPtr<HostImpl> AppPackage_1_1::getAppHostImpl() const {
  std::lock_guard<std::mutex> locked(hostLock_);
  return hostImpl_;
}

void AppPackage_1_1::informViewOpened(BaseViewer& viewer) {
  if (SmartPtr<HostImpl> impl = getAppHostImpl()) impl->informViewOpened(viewer);
}

void AppPackage_1_1::informViewClosed(BaseViewer& viewer) {
  if (SmartPtr<HostImpl> impl = getAppHostImpl()) impl->informViewClosed(viewer);
}

void AppPackage_1_1::informActiveViewChanged(BaseViewer& viewer) {
  if (SmartPtr<HostImpl> impl = getAppHostImpl()) impl->informActiveViewChanged(viewer);
}

void AppPackage_1_1::informWorkspaceOpened(ModelContext& context) {
  if (SmartPtr<HostImpl> impl = getAppHostImpl()) impl->onWorkspaceOpened(context);
}

void AppPackage_1_1::informWorkspaceClosed(ModelContext& context) {
  if (SmartPtr<HostImpl> impl = getAppHostImpl()) impl->onWorkspaceClosed(context);
}

AppPackageFactory::Creator* packageCreatorApi_1_1() {
  static AppPackageFactory::Creator creator([] { return SmartPtr<AppPackage>(new AppPackage_1_1); });
  return &creator;
}

SmartPtr<HostImpl> appHostImplOf(HINSTANCE module) {
  SmartPtr<AppPackage_1_1> package = toAppPackage_1_1(AppManager::getInstance()->getAppPackage(module));
  return package ? package->getAppHostImpl() : SmartPtr<HostImpl>();
}

SmartPtr<AppPackage_1_1> toAppPackage_1_1(const SmartPtr<const AppPackage>& package) {
  if (!package || !package->getClassType()->isDerivedFrom(AppPackage_1_1::Class())) return {};
  return SmartPtr<AppPackage_1_1>(const_cast<AppPackage_1_1*>(static_cast<const AppPackage_1_1*>(package.get())));
}

}  // namespace uZv7m5p1i3199t0
