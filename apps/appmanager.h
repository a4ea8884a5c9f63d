#pragma once
// The app manager: one package per installed app, keyed by the app's name. It finds the
// installed apps in the Apps folder beside the host executable, starts the apps that were
// active when the host last ran, activates, deactivates, installs and removes apps, and
// passes the host's view and workspace notifications to every package.
//
// Every operation answers a status code of apps/appstatus.h (docs/apps.md tables them).
// The "WithUI" forms ask through the query dialog (apps/dlgqueryappaction.h) and report in
// message boxes and a progress display, all answered by the user responder
// (platform/userinteraction.h); without one, every question is declined and messages go to
// the log.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/sync.h"
#include "platform/win32types.h"
#include "uzlib/baseviewer.h"
#include "uzlib/modelcontext.h"
#include "yvbase/basenode.h"
#include "yvbase/filesystem.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class AppPackage;

class YV_API AppManager : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // The manager, made on the first call. The caller holds a reference: a cleanup meanwhile
  // does not free it under the caller.
  static SmartPtr<AppManager> getInstance();
  // Drops the process's manager; a later getInstance makes a new one.
  static void cleanup();

  int initInstalledApps();
  int initActiveApps();
  int activateApp(const String& name);
  int deactivateApp(const String& name);

  int installApp(const FileSystemItem& source);
  int uninstallApp(String name);
  int activateAppWithUI(const String& name);
  int installAndActivateAppWithUI(const String& path);
  int uninstallAppWithUI(String name);

  SmartPtr<AppPackage> getAppPackage(const String& name);
  SmartPtr<const AppPackage> getAppPackage(const String& name) const;
  // The running app whose library has this module handle, or null.
  SmartPtr<const AppPackage> getAppPackage(HINSTANCE module) const;
  std::set<String> getInstalledApps() const;

  // A viewer-list listener that passes viewers opening and closing on to the manager
  // (informViewOpened, informViewClosed) on the thread that opens or closes them. A host
  // registers it once (BaseViewer::addViewerListListener), so that the views its
  // application object creates reach the apps before the creating call returns, and
  // removes it before it unloads the library.
  static SmartPtr<ViewerListListener> makeViewerForwarder();
  void informViewOpened(BaseViewer& viewer);
  void informViewClosed(BaseViewer& viewer);
  void informActiveViewChanged(BaseViewer& viewer);
  void informWorkspaceOpened(ModelContext& context);
  void informWorkspaceClosed(ModelContext& context);

  // The installer program beside the host executable, and the Apps folder (created when
  // missing; empty when it is not there and cannot be made). Paths in UTF-8.
  static std::string installerPath();
  static std::string appsDirectory();

  ~AppManager() override;

 private:
  using PackageMap = std::map<String, SmartPtr<AppPackage>>;

  AppManager();
  PackageMap copyPackages() const;
  SmartPtr<ModelContext> currentContext() const;
  template <class Notify>
  void fanOut(Notify notify);
  // Runs the installer with the argument vector; true when it ended with exit code 0.
  // `writable` tells whether the folder it writes is writable by the host.
  bool runAppInstaller(const std::vector<std::string>& arguments, bool writable) const;

  mutable yvplatform::CriticalSection lock_;
  mutable int lockDepth_ = 0;
  SmartPtr<ModelContext> currentContext_;
  PackageMap packages_;
};

}  // namespace uZv7m5p1i3199t0
