#include "apps/appmanager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "apps/appnames.h"
#include "apps/appstatus.h"
#include "apps/packageaccess.h"
#include "core/module_globals.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "uzlib/models.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr const char* kSourceFile = "appmanager";
constexpr const char* kInstallerName = "AppInstaller";

void log(const String& text, int line) {
  YV_1_1::theModels()->appendLogMsgExt(text, Models::kLogLevelInfo, kSourceFile, line, nullptr);
}

// The user-visible texts of the app manager, by string id.
String messageText(unsigned id) {
  switch (id) {
    case 5010: return L"Error: The app manifest could not be found.";
    case 5011: return L"Error: The app manifest could not be read.";
    case 5012: return L"Error: The app DLL specified in the manifest could not be found.";
    case 5013: return L"Error: The app dll could not be loaded.";
    case 5015: return L"\"%ls\" successfully installed!";
    case 5016: return L"Installing %ls...";
    case 5021: return L"\"%ls\" successfully removed!";
    case 5022: return L"Failed to remove \"%ls\". (Error Code: %i)";
    case 5023: return L"Error: The app is already installed.";
    case 5024: return L"Error: The app is incompatible with this version of DORVU.";
    case 5038:
      return L"Error: Installation directory inaccessible. Please make sure to have write access to the DORVU "
             L"installation directory.";
    default: return L"Error: The app package is invalid or cannot be read.";  // 5014
  }
}

String formatWithName(unsigned id, const String& name) {
  String text;
  text.printf_apply(messageText(id).c_str(), name.c_str());
  return text;
}

// An installer's temporary folder: never an app. Removed at start-up when its installer
// is gone (killed); one whose installer still runs (its lock is held) is left alone.
void removeInstallLeftover(const std::string& path) {
  const auto unused = yvplatform::FolderLock::tryLock(path);
  if (!unused) return;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  log(String(L"Removed ") + String(path) + String(L", left by an installation that did not finish."), __LINE__);
}

bool isDeclined(int code) { return code == kAppCancelled || code == kAppCancelledToo; }

// The message id of a failed code; installing and activating differ only for 0x880A.
unsigned failureMessage(int code, bool installing) {
  switch (code) {
    case kAppManifestMissing: return 5010;
    case kAppIncompatible: return 5024;
    case kAppManifestUnreadable: return 5011;
    case kAppDllMissing: return 5012;
    case kAppDllNotLoadable: return 5013;
    case kAppAlreadyInstalled: return 5023;
    case kAppFolderInaccessible: return installing ? 5038 : 5014;
    default: return 5014;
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

AppUserInteraction::~AppUserInteraction() = default;

UZ_IMPLEMENT_CLASS(AppManager, L"AppManager", BaseNode, YV_1_1::theModule())

AppManager::AppManager() : lock_(4000) {}

AppManager::~AppManager() = default;  // the packages go with the map; active ones deactivate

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
    taken = std::exchange(instanceSlot(), {});
  }
  taken.reset();  // outside the lock: the packages deactivate, which runs app code
}

AppManager::PackageMap AppManager::copyPackages() const {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  return packages_;
}

SmartPtr<ModelContext> AppManager::currentContext() const {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  return currentContext_;
}

std::string AppManager::installerPath() { return hostExecutableFolder() + "/" + kInstallerName; }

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
  editAppSet(AppSet::Installed, [](std::set<String>& names) {
    names.clear();
    return false;
  });
  SmartPtr<DirectoryIterator> folders = Directory::fromString(String(apps))->findDirectories(L"*");
  while (SmartPtr<FileSystemItem> folder = folders->getNext()) {
    if (isInstallTemporary(folder->getName().stringUTF8())) {
      removeInstallLeftover(fileSystemItemPath(*folder));
      continue;
    }
    SmartPtr<AppPackage> package;
    if (failureCode(AppPackage::read(*folder, package)) != 0 || !package) continue;
    const String name = packageAppName(*package);
    if (name.isEmpty()) continue;
    {
      yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
      if (!packages_.emplace(name, package).second) continue;  // the first folder of a name wins
    }
    editAppSet(AppSet::Installed, [&](std::set<String>& names) {
      names.insert(name);
      return true;
    });
  }
  const std::set<String> installed = readAppSet(AppSet::Installed);
  editAppSet(AppSet::Active, [&](std::set<String>& names) {
    std::erase_if(names, [&](const String& n) { return installed.count(n) == 0; });
    return false;
  });
  return kAppOk;
}

int AppManager::initActiveApps() {
  if (!haveInstallationRecord()) return kAppFailed;
  const std::set<String> active = readAppSet(AppSet::Active);
  for (const auto& [name, package] : copyPackages()) {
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
  if (failureCode(result) != 0) return result;
  const String appName = packageAppName(*package);
  const String version = packageVersion(*package);
  editAppSet(AppSet::Active, [&](std::set<String>& names) {
    names.insert(appName);
    return true;
  });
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
  DWORD exitCode = 1;
  // The very file checked above, by its full path, with an argument vector (no shell).
  return yvplatform::runProgram(installer, arguments, hostExecutableFolder(), &exitCode) && exitCode == 0;
}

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
  for (int n = 1; yvplatform::pathExists(target); ++n)
    target = apps + "/" + name.stringUTF8() + " " + std::to_string(n);

  if (!runAppInstaller({"-install", sourcePath, target}, isWritableFolder(apps))) return kAppFolderInaccessible;

  // A copy that does not read or validate is removed: Apps holds no app it did not map.
  SmartPtr<AppPackage> installed;
  int checked = readPackage(target, true, installed);
  if (failureCode(checked) == 0) checked = installed ? installed->validate() : kAppNoPackage;
  if (checked != 0) {
    installed.reset();
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    return checked;
  }
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    packages_[name] = installed;
  }
  editAppSet(AppSet::Installed, [&](std::set<String>& names) {
    names.insert(name);
    return true;
  });
  return kAppOk;
}

int AppManager::uninstallApp(String name) {
  if (!haveInstallationRecord()) return kAppFailed;
  SmartPtr<AppPackage> package = getAppPackage(name);
  if (!package) return kAppFailed;
  if (const int result = deactivateApp(name); result != 0) return result;
  const std::string folder = packageFolder(*package);
  if (!folder.empty() && yvplatform::isFolder(folder)) {
    if (!runAppInstaller({"-uninstall", folder}, isWritableFolder(folder))) return kAppFolderInaccessible;
  }
  SmartPtr<AppPackage> removed;
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    if (auto it = packages_.find(name); it != packages_.end()) {
      removed = std::move(it->second);
      packages_.erase(it);
    }
  }
  removed.reset();
  package.reset();
  editAppSet(AppSet::Active, [&](std::set<String>& names) { return names.erase(name) > 0; });
  editAppSet(AppSet::Installed, [&](std::set<String>& names) { return names.erase(name) > 0; });
  return kAppOk;
}

void AppManager::setUserInteraction(std::shared_ptr<AppUserInteraction> interaction) {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  interaction_ = std::move(interaction);
}

std::shared_ptr<AppUserInteraction> AppManager::userInteraction() const {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  return interaction_;
}

void AppManager::showMessage(const String& text, unsigned type) const {
  if (std::shared_ptr<AppUserInteraction> ui = userInteraction())
    ui->showMessage(text, type);
  else
    log(text, __LINE__);
}

int AppManager::activateAppWithUI(const String& name) {
  const int result = activateApp(name);
  if (result != 0 && !isDeclined(result))
    showMessage(messageText(failureMessage(result, false)), AppUserInteraction::kIconError);
  return result;
}

int AppManager::installAndActivateAppWithUI(const String& path) {
  const std::string sourcePath = path.stringUTF8();
  const bool folder = yvplatform::isFolder(sourcePath);
  SmartPtr<File> file = File::fromString(path);
  if (!folder && !(file && file->exists())) {
    showMessage(messageText(5014), AppUserInteraction::kIconError);
    return kAppNoPackage;
  }
  SmartPtr<AppPackage> package;
  const int readResult = readPackage(sourcePath, folder, package);
  if (readResult != 0) {
    if (!isDeclined(readResult))
      showMessage(messageText(failureMessage(readResult, true)), AppUserInteraction::kIconError);
    return readResult;
  }
  if (!package) {
    showMessage(messageText(5014), AppUserInteraction::kIconError);
    return kAppNoPackage;
  }
  const String name = packageAppName(*package);
  std::shared_ptr<AppUserInteraction> ui = userInteraction();
  if (!ui || ui->confirm(AppUserInteraction::Action::Install, *package) != AppUserInteraction::kOk)
    return kAppCancelled;

  ui->beginProgress(formatWithName(5016, name));
  const int result = installApp(*fileSystemItemOf(sourcePath, folder));
  ui->endProgress();
  if (result == 0) {
    activateApp(name);  // its outcome is not shown: the installation succeeded
    showMessage(formatWithName(5015, name), AppUserInteraction::kIconInformation);
    return kAppOk;
  }
  if (!isDeclined(result)) showMessage(messageText(failureMessage(result, true)), AppUserInteraction::kIconError);
  return result;
}

int AppManager::uninstallAppWithUI(String name) {
  int result = kAppNoPackage;
  if (SmartPtr<AppPackage> package = getAppPackage(name)) {
    std::shared_ptr<AppUserInteraction> ui = userInteraction();
    const bool confirmed = ui && ui->confirm(AppUserInteraction::Action::Remove, *package) == AppUserInteraction::kOk;
    result = confirmed ? uninstallApp(name) : kAppCancelled;
  }
  if (result == 0) {
    showMessage(formatWithName(5021, name), AppUserInteraction::kIconInformation);
  } else if (!isDeclined(result)) {
    String text;
    text.printf_apply(messageText(5022).c_str(), name.c_str(), result);
    showMessage(text, AppUserInteraction::kIconError);
  }
  return result;
}

SmartPtr<AppPackage> AppManager::getAppPackage(const String& name) {
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  auto it = packages_.find(name);
  return it == packages_.end() ? SmartPtr<AppPackage>() : it->second;
}

SmartPtr<const AppPackage> AppManager::getAppPackage(const String& name) const {
  return const_cast<AppManager*>(this)->getAppPackage(name);
}

SmartPtr<const AppPackage> AppManager::getAppPackage(HINSTANCE module) const {
  if (module == nullptr) return {};
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  for (const auto& [name, package] : packages_)
    if (package->getModule() == module) return package;
  return {};
}

std::set<String> AppManager::getInstalledApps() const {
  std::set<String> names;
  yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
  for (const auto& [name, package] : packages_) names.insert(name);
  return names;
}

template <class Notify>
void AppManager::fanOut(Notify notify) {
  PackageMap packages = copyPackages();
  for (const auto& [name, package] : packages) notify(*package);
}

namespace {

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

void AppManager::informActiveViewChanged(BaseViewer& viewer) {
  fanOut([&](AppPackage& p) { p.informActiveViewChanged(viewer); });
}

void AppManager::informWorkspaceOpened(ModelContext& context) {
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    currentContext_ = SmartPtr<ModelContext>(&context);
  }
  fanOut([&](AppPackage& p) { p.informWorkspaceOpened(context); });
}

void AppManager::informWorkspaceClosed(ModelContext& context) {
  SmartPtr<ModelContext> former;
  {
    yvplatform::ScopedCriticalSection locked(lock_, lockDepth_);
    former = std::exchange(currentContext_, {});
  }
  former.reset();
  fanOut([&](AppPackage& p) { p.informWorkspaceClosed(context); });
}

}  // namespace uZv7m5p1i3199t0
