/*
 * Keeps the process's app packages in a map by name and carries out their installation, activation
 * and removal. The map holds the live packages, while two name sets in the installation record say
 * which are installed and which active; the list box observes those sets. initInstalledApps fills
 * the map from the Apps folder and must run before initActiveApps, which activates packages found
 * in it. The methods with UI wrap the plain ones with a confirmation and messages. The lock covers
 * only the map and the current context: packages are copied out under it and called after its
 * release, because those calls can run app code.
 */
#include "apps/appmanager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "apps/appmessages.h"
#include "apps/appnames.h"
#include "apps/apppackage_1_1.h"
#include "apps/appstatus.h"
#include "apps/dlgqueryappaction.h"
#include "apps/packageaccess.h"
#include "apps/resourceids.h"
#include "core/module_globals.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "private_files/yvapphostimpl.h"
#include "uzlib/dlgbase.h"
#include "uzlib/mainframe.h"
#include "uzlib/models.h"
#include "uzlib/progressbar.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr const char* kSourceFile = "appmanager";
constexpr const char* kInstallerName = "AppInstaller";

void log(const String& text, int line) {
  YV_1_1::theModels()->appendLogMsgExt(text, Models::kLogLevelInfo, kSourceFile, line, nullptr);
}

String textWithName(unsigned id, const String& name) { return formatWithName(resourceText(id), name); }

void showMessage(const String& text, unsigned type) { SyncMessageBoxUserInform(text, type, 0); }

// The query dialog (mode 0 install, 1 remove) over the host's main window; true for OK.
bool confirmed(unsigned mode, AppPackage& package) {
  DlgQueryAppAction query(mode, &package, getSafeMainWnd(), {L"DlgQueryAppAction", 0}, YV_1_1::theModule());
  return query.DoModal() == IDOK;
}

// An installer's temporary folder (an app being installed or removed): never an app.
// Removed at start-up when its installer is gone (killed); one whose installer still runs
// (its lock is held) is left alone.
void removeInstallLeftover(const std::string& path) {
  const auto unused = yvplatform::FolderHandle::open(path);
  // The lock stays held by the handle until the function returns, so the folder remains claimed
  // while it is being deleted.
  if (!unused || !unused->tryLock()) return;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  log(String(L"Removed ") + String(path) + String(L", left by an installer that did not finish."), __LINE__);
}

// Both codes mean that the user said no, so the callers show no error for them.
bool isDeclined(int code) { return code == kAppCancelled || code == kAppCancelledToo; }

// The message id of a failed code; installing and activating differ only for 0x880A.
unsigned failureMessage(int code, bool installing) {
  // Codes without a case of their own, kAppFailed among them, end in the general message that the
  // package is not readable.
  switch (code) {
    case kAppManifestMissing: return IDS_ERROR_APP_MANIFEST_NOT_FOUND;
    case kAppIncompatible: return IDS_ERROR_APP_INCOMPATIBLE;
    case kAppManifestUnreadable: return IDS_ERROR_APP_MANIFEST_NOT_READABLE;
    case kAppDllMissing: return IDS_ERROR_APP_DLL_NOT_FOUND;
    case kAppDllNotLoadable: return IDS_ERROR_APP_DLL_NOT_LOADABLE;
    case kAppAlreadyInstalled: return IDS_ERROR_APP_ALREADY_INSTALLED;
    case kAppFolderInaccessible:
      return installing ? IDS_ERROR_APP_DIRECTORY_INACCESSIBLE : IDS_ERROR_APP_PACKAGE_NOT_READABLE;
    default: return IDS_ERROR_APP_PACKAGE_NOT_READABLE;
  }
}

// The process's manager. Constant-initialised; created by the first getInstance.
SmartPtr<AppManager>& instanceSlot() {
  static SmartPtr<AppManager> instance;
  return instance;
}

std::mutex& instanceLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

UZ_IMPLEMENT_CLASS(AppManager, L"AppManager", BaseNode, YV_1_1::theModule())

AppManager::AppManager() : lock_(4000) {}

AppManager::~AppManager() = default;  // the packages go with the map; active ones deactivate

// The caller gets a counted reference, so a manager in use outlives a cleanup that runs meanwhile.
// A call after cleanup creates a new manager with an empty map.
SmartPtr<AppManager> AppManager::getInstance() {
  std::lock_guard<std::mutex> locked(instanceLock());
  SmartPtr<AppManager>& slot = instanceSlot();
  if (!slot) slot = SmartPtr<AppManager>(new AppManager);
  return slot;
}

void AppManager::cleanup() {
  SmartPtr<AppManager> taken;
  {
    std::lock_guard<std::mutex> locked(instanceLock());
    // The slot is emptied under the lock and the manager released after it. App code that called
    // getInstance during the release would otherwise block on a mutex its own thread already
    // holds.
    taken = std::exchange(instanceSlot(), {});
  }
  taken.reset();  // outside the lock: the packages deactivate, which runs app code
}

// Returns a snapshot whose references keep each package alive, so a caller can walk it without the
// lock while apps are added to or removed from the map.
AppManager::PackageMap AppManager::copyPackages() const {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  return packages_;
}

SmartPtr<ModelContext> AppManager::currentContext() const {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  return currentContext_;
}

std::string AppManager::installerPath() { return hostExecutableFolder() + "/" + kInstallerName; }

// Creates the folder when it is missing. An empty string stands for every failure, and the callers
// must test for it before they build a path from the result.
std::string AppManager::appsDirectory() {
  const std::string folder = hostExecutableFolder();
  if (folder.empty()) return {};
  SmartPtr<Directory> apps = Directory::fromString(String(folder + "/Apps"));
  if (!apps || (!apps->exists() && !apps->create())) return {};
  return fileSystemItemPath(*apps);
}

int AppManager::initInstalledApps() {
  if (!haveInstallationRecord()) return kAppFailed;
  const std::string apps = appsDirectory();
  if (apps.empty()) return kAppFailed;
  // The set is rebuilt from the folders on disk, so a name whose folder has disappeared does not
  // stay installed.
  editAppSet(AppSet::Installed, [](std::set<String>& names) {
    names.clear();
    return false;
  });
  SmartPtr<DirectoryIterator> folders = Directory::fromString(String(apps))->findDirectories(L"*");
  while (SmartPtr<FileSystemItem> folder = folders->getNext()) {
    // Tested before the folder is read as a package, so that a half-copied app is not mapped.
    if (isInstallTemporary(folder->getName().stringUTF8())) {
      removeInstallLeftover(fileSystemItemPath(*folder));
      continue;
    }
    SmartPtr<AppPackage> package;
    // A folder that cannot be read is skipped and does not end the scan, so one broken app does
    // not hide the others.
    if (failureCode(AppPackage::read(*folder, package)) != 0 || !package) continue;
    const String name = packageAppName(*package);
    if (name.isEmpty()) continue;
    {
      yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
      // emplace leaves an existing entry alone, and a repeated name is skipped before the record
      // is edited. The block ends here so that the record is edited without the manager's lock.
      if (!packages_.emplace(name, package).second) continue;  // the first folder of a name wins
    }
    editAppSet(AppSet::Installed, [&](std::set<String>& names) {
      names.insert(name);
      return true;
    });
  }
  // Active names must be a subset of the installed ones. With A and B active but only A and C
  // found on disk, A alone stays active.
  const std::set<String> installed = readAppSet(AppSet::Installed);
  editAppSet(AppSet::Active, [&](std::set<String>& names) {
    std::erase_if(names, [&](const String& n) { return installed.count(n) == 0; });
    return false;
  });
  return kAppOk;
}

int AppManager::initActiveApps() {
  if (!haveInstallationRecord()) return kAppFailed;
  // Both the active names and the packages are copies, because activateApp edits the set during
  // the walk.
  const std::set<String> active = readAppSet(AppSet::Active);
  for (const auto& [name, package] : copyPackages()) {
    // Inactive apps are passed over before activateApp is tried. An app that fails loses its place
    // in the active set, and the loop goes on, so the method still returns kAppOk.
    if (active.count(name) == 0 || activateApp(name) == kAppOk) continue;
    const String failed = name;  // clang 14 does not capture structured bindings in lambdas
    editAppSet(AppSet::Active, [&](std::set<String>& names) { return names.erase(failed) > 0; });
  }
  return kAppOk;
}

int AppManager::activateApp(const String& name) {
  if (!haveInstallationRecord()) return kAppFailed;
  SmartPtr<AppPackage> package = getAppPackage(name);
  if (!package) return kAppFailed;
  const int result = package->activate(currentContext());
  // The package's own code is returned unchanged, so that activateAppWithUI can choose the
  // matching message. The active set is touched only after success.
  if (failureCode(result) != 0) return result;
  const String appName = packageAppName(*package);
  const String version = packageVersion(*package);
  editAppSet(AppSet::Active, [&](std::set<String>& names) {
    names.insert(appName);
    return true;
  });
  // The version reported is derived from the package's class name: AppPackage_1_1 counts as 1, any
  // other class as 2.
  const bool api11 = String(package->getClassType()->getName()) == String(L"AppPackage_1_1");
  YV_1_1::theModels()->logCustomizedMsgOnline(
      (String(L"Activated app ") + appName + String(L" in version ") + version).stringUTF8(),
      {{"component", "API"},
       {"level", "Info"},
       {"action", "activate"},
       {"apiVersion", api11 ? "1" : "2"},
       {"appName", appName.stringUTF8()},
       {"appVersion", version.stringUTF8()}});
  return kAppOk;
}

int AppManager::deactivateApp(const String& name) {
  if (!haveInstallationRecord()) return kAppFailed;
  SmartPtr<AppPackage> package = getAppPackage(name);
  if (!package) return kAppFailed;
  // Unlike activateApp, this turns every failure into kAppFailed. The name leaves the active set
  // only once the package has really been deactivated.
  if (failureCode(package->deactivate()) != 0) return kAppFailed;
  const String appName = packageAppName(*package);
  editAppSet(AppSet::Active, [&](std::set<String>& names) { return names.erase(appName) > 0; });
  return kAppOk;
}

bool AppManager::runAppInstaller(const std::vector<std::string>& arguments, bool writable) const {
  const std::string installer = installerPath();
  SmartPtr<File> checked = File::fromString(String(installer));
  if (!checked || !checked->exists() || !checked->access(1)) {
    log(String(L"The app installer is missing: ") + String(installer), __LINE__);
    return false;
  }
  if (!writable) {
    // No elevation on this platform: the installer runs as the current user.
    log(L"The app folder is not writable; the installer runs without elevated rights.", __LINE__);
  }
  // Starts as a failure, so a run that sets no exit code is not taken for a success.
  DWORD exitCode = 1;
  // The very file checked above, by its full path, with an argument vector (no shell).
  return yvplatform::runProgram(installer, arguments, hostExecutableFolder(), &exitCode) && exitCode == 0;
}

// The source is read first only to learn the app's name and to refuse it early. What ends up in
// the map is a second package, read from the copy that the installer made.
int AppManager::installApp(const FileSystemItem& source) {
  if (!haveInstallationRecord()) return kAppFailed;
  const std::string sourcePath = fileSystemItemPath(source);
  SmartPtr<AppPackage> read;
  const int readResult = readPackage(sourcePath, yvplatform::isFolder(sourcePath), read);
  if (failureCode(readResult) != 0) return readResult;
  if (!read) return kAppNoPackage;
  if (!read->getManifest()) return kAppFailed;
  const String name = packageAppName(*read);
  // The name becomes a folder name: only a single, plain path component will do.
  if (!isSafeAppName(name) || getAppPackage(name)) return kAppAlreadyInstalled;

  const std::string apps = appsDirectory();
  if (apps.empty() || !isReadableFolder(apps)) return kAppFolderInaccessible;
  std::string target = apps + "/" + name.stringUTF8();
  // A folder can exist although no app of that name is mapped, for example one that could not be
  // read at start-up. If Foo exists the target becomes Foo 1, then Foo 2, so a folder's name need
  // not equal the app's name.
  for (int n = 1; yvplatform::pathExists(target); ++n)
    target = apps + "/" + name.stringUTF8() + " " + std::to_string(n);

  if (!runAppInstaller({"-install", sourcePath, target}, isWritableFolder(apps))) return kAppFolderInaccessible;

  // A copy that does not read or validate is removed: Apps holds no app it did not map.
  SmartPtr<AppPackage> installed;
  int checked = readPackage(target, true, installed);
  if (failureCode(checked) == 0) checked = installed ? installed->validate() : kAppNoPackage;
  if (checked != 0) {
    // The package object is released before its folder is deleted.
    installed.reset();
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    return checked;
  }
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    // The map is filled before the record is edited: the list box reacts to the installed set by
    // asking for the package by name, and would skip the app if it were not here yet.
    packages_[name] = installed;
  }
  editAppSet(AppSet::Installed, [&](std::set<String>& names) {
    names.insert(name);
    return true;
  });
  return kAppOk;
}

// Works from the outside in: deactivate, delete the folder, drop the map entry, then edit the
// record. The name is taken by value, so it stays valid even if the caller's string goes away when
// the list is rebuilt.
int AppManager::uninstallApp(String name) {
  if (!haveInstallationRecord()) return kAppFailed;
  SmartPtr<AppPackage> package = getAppPackage(name);
  if (!package) return kAppFailed;
  // Stops here if the app cannot be deactivated, with its folder, map entry and installed name
  // untouched.
  if (const int result = deactivateApp(name); result != 0) return result;
  const std::string folder = packageFolder(*package);
  // A folder that is already gone needs no installer, and the app is still taken out of the map
  // and the record. If the installer fails, the app stays installed but is no longer active.
  if (!folder.empty() && yvplatform::isFolder(folder)) {
    if (!runAppInstaller({"-uninstall", folder}, isWritableFolder(folder))) return kAppFolderInaccessible;
  }
  SmartPtr<AppPackage> removed;
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    if (auto it = packages_.find(name); it != packages_.end()) {
      // Only moved out under the lock. The last reference is dropped after it, since destroying a
      // package can deactivate it and run app code.
      removed = std::move(it->second);
      packages_.erase(it);
    }
  }
  removed.reset();
  package.reset();
  // deactivateApp has normally erased this name already, in which case the edit finds nothing and
  // returns false.
  editAppSet(AppSet::Active, [&](std::set<String>& names) { return names.erase(name) > 0; });
  editAppSet(AppSet::Installed, [&](std::set<String>& names) { return names.erase(name) > 0; });
  return kAppOk;
}

int AppManager::activateAppWithUI(const String& name) {
  const int result = activateApp(name);
  if (result != 0 && !isDeclined(result)) showMessage(resourceText(failureMessage(result, false)), MB_ICONEXCLAMATION);
  return result;
}

// Reads the package once to have something to show in the confirmation dialog, then hands the same
// path to installApp, which reads and checks it again.
int AppManager::installAndActivateAppWithUI(const String& path) {
  const std::string sourcePath = path.stringUTF8();
  const bool folder = yvplatform::isFolder(sourcePath);
  SmartPtr<File> file = File::fromString(path);
  if (!folder && !(file && file->exists())) {
    showMessage(resourceText(IDS_ERROR_APP_PACKAGE_NOT_READABLE), MB_ICONEXCLAMATION);
    return kAppNoPackage;
  }
  SmartPtr<AppPackage> package;
  const int readResult = readPackage(sourcePath, folder, package);
  if (readResult != 0) {
    if (!isDeclined(readResult)) showMessage(resourceText(failureMessage(readResult, true)), MB_ICONEXCLAMATION);
    return readResult;
  }
  if (!package) {
    showMessage(resourceText(IDS_ERROR_APP_PACKAGE_NOT_READABLE), MB_ICONEXCLAMATION);
    return kAppNoPackage;
  }
  const String name = packageAppName(*package);
  if (!confirmed(DlgQueryAppAction::Install, *package)) return kAppCancelled;

  int result = kAppFailed;
  {
    // The block limits the life of the progress bar, so it is gone before a message box appears.
    ProgressBar progress(textWithName(IDS_INSTALLING_APP, name), getSafeMainWnd(), 0, -1, true,
                         ProgressBar::NULL_TOKENS);
    result = installApp(*fileSystemItemOf(sourcePath, folder));
  }
  if (result == 0) {
    activateApp(name);  // its outcome is not shown: the installation succeeded
    showMessage(textWithName(IDS_APP_INSTALLATION_SUCCESSFUL, name), MB_ICONINFORMATION);
    return kAppOk;
  }
  if (!isDeclined(result)) showMessage(resourceText(failureMessage(result, true)), MB_ICONEXCLAMATION);
  return result;
}

int AppManager::uninstallAppWithUI(String name) {
  // This value stays when the name is not in the map, so an unknown app leads to the failure
  // message. A refused confirmation shows nothing.
  int result = kAppNoPackage;
  if (SmartPtr<AppPackage> package = getAppPackage(name))
    result = confirmed(DlgQueryAppAction::Remove, *package) ? uninstallApp(name) : kAppCancelled;
  if (result == 0) {
    showMessage(textWithName(IDS_APP_UNINSTALLATION_SUCCESSFUL, name), MB_ICONINFORMATION);
  } else if (!isDeclined(result)) {
    String text;
    // The text takes the name and then the numeric code, so the resource string must have its
    // placeholders in that order.
    text.printf_apply(resourceText(IDS_APP_UNINSTALLATION_FAILED).c_str(), name.c_str(), result);
    showMessage(text, MB_ICONEXCLAMATION);
  }
  return result;
}

SmartPtr<AppPackage> AppManager::getAppPackage(const String& name) {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  auto it = packages_.find(name);
  // Returns a counted reference or an empty pointer. The package stays valid for the caller even
  // if it is removed from the map right after the lock is released.
  return it == packages_.end() ? SmartPtr<AppPackage>() : it->second;
}

SmartPtr<const AppPackage> AppManager::getAppPackage(const String& name) const {
  return const_cast<AppManager*>(this)->getAppPackage(name);
}

SmartPtr<const AppPackage> AppManager::getAppPackage(HINSTANCE module) const {
  // A null module must be refused before the search, as it would match a package whose own module
  // is null.
  if (module == nullptr) return {};
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  for (const auto& [name, package] : packages_)
    if (package->getModule() == module) return package;
  return {};
}

// The names come from the map and not from the record. During an installation the two differ for a
// moment, because the map is updated first.
std::set<String> AppManager::getInstalledApps() const {
  std::set<String> names;
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  for (const auto& [name, package] : packages_) names.insert(name);
  return names;
}

template <class Notify>
void AppManager::fanOut(Notify notify) {
  // The copy lets an app call back into the manager from its handler, even to install or remove
  // something. A package removed during the walk is still notified, because the copy holds it.
  PackageMap packages = copyPackages();
  for (const auto& [name, package] : packages) notify(*package);
}

namespace {

// Looks up the manager at each event and keeps no reference to it, so a registered listener does
// not prolong the manager's life.
class ViewerForwarder : public ViewerListListener {
 public:
  void viewerOpened(BaseViewer& viewer) override { AppManager::getInstance()->informViewOpened(viewer); }
  void viewerClosed(BaseViewer& viewer) override { AppManager::getInstance()->informViewClosed(viewer); }
};

}  // namespace

SmartPtr<ViewerListListener> AppManager::makeViewerForwarder() {
  return SmartPtr<ViewerListListener>(new ViewerForwarder());
}

void AppManager::informViewOpened(BaseViewer& viewer) {
  fanOut([&](AppPackage& p) { p.informViewOpened(viewer); });
}

void AppManager::informViewClosed(BaseViewer& viewer) {
  fanOut([&](AppPackage& p) { p.informViewClosed(viewer); });
}

bool AppManager::waitForAppEvents(DWORD milliseconds) const {
  bool done = true;
  for (const auto& [name, package] : copyPackages())
    if (SmartPtr<AppPackage_1_1> running = toAppPackage_1_1(package))
      if (SmartPtr<YV_1_1::YVAppHost::YVAppHostImpl> host = running->getAppHostImpl())
        done = host->waitForEventsInFlight(milliseconds) && done;
  return done;
}

void AppManager::informActiveViewChanged(BaseViewer& viewer) {
  fanOut([&](AppPackage& p) { p.informActiveViewChanged(viewer); });
}

void AppManager::informWorkspaceOpened(ModelContext& context) {
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    // Stored before the apps are told, so an app activated from such a handler already receives
    // the new context.
    currentContext_ = SmartPtr<ModelContext>(&context);
  }
  fanOut([&](AppPackage& p) { p.informWorkspaceOpened(context); });
}

void AppManager::informWorkspaceClosed(ModelContext& context) {
  SmartPtr<ModelContext> former;
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    // Cleared before the apps are told, so an activation during the walk no longer gets the
    // closing context. The reference is dropped outside the lock; the caller must keep the context
    // alive itself, since it is still passed on below.
    former = std::exchange(currentContext_, {});
  }
  former.reset();
  fanOut([&](AppPackage& p) { p.informWorkspaceClosed(context); });
}

}  // namespace uZv7m5p1i3199t0
