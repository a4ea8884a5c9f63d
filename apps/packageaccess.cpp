/*
 * Answers questions about app packages and folders and gives access to the two app name sets of
 * the current installation record. The package functions go through the package's directory and
 * manifest and give an empty result when the part they need is missing. Both set functions look
 * the record up afresh from the main application, pick the set by token and touch it only under
 * model locks. The writability test consults a replaceable check, shared by the process and
 * guarded by a mutex, before it asks the file system.
 */
#include "apps/packageaccess.h"

#include <mutex>

#include "apps/appnames.h"
#include "apps/appstatus.h"
#include "core/module_globals.h"
#include "platform/file.h"
#include "uzbase/apppaths.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/installations.h"
#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {
namespace {

// Strips every trailing slash but keeps a lone one, so "/apps//" becomes "/apps" while "/" and an
// empty path stay as they are.
std::string withoutClosingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

struct WritableCheck {
  std::mutex lock;
  std::function<bool(const std::string&)> check;
};

// The function-local static is built on first use, so a caller running during static
// initialization finds it ready.
WritableCheck& writableCheck() {
  static WritableCheck w;
  return w;
}

// The record of the current installation, or null.
SmartPtr<InstallationRecord> currentRecord() {
  AppInterface* app = YV_1_1::theMainApp();
  if (app == nullptr) return {};
  AttrContainer* field = app->getField(AppInterface::InstallationsField);
  // The class test must come before the cast below, because the field is only known as an
  // AttrContainer.
  if (field == nullptr || !field->getClassType()->isDerivedFrom(Installations::Class())) return {};
  SmartPtr<Installations> installations(static_cast<Installations*>(field));
  SmartPtr<AttrContainer> record;
  if (installations->getCurrentInstallation(record) != 0 || !record ||
      !record->getClassType()->isDerivedFrom(InstallationRecord::Class()))
    return {};
  return SmartPtr<InstallationRecord>(static_cast<InstallationRecord*>(record.get()));
}

unsigned tokenOf(AppSet which) {
  return which == AppSet::Installed ? InstallationRecord::InstalledAppsToken : InstallationRecord::ActiveAppsToken;
}

}  // namespace

std::string packageFolder(const AppPackage& package) {
  SmartPtr<const Directory> folder = package.getDirectory();
  return folder ? withoutClosingSlash(folder->getFullPath().stringPath()) : std::string();
}

String packageAppName(const AppPackage& package) {
  SmartPtr<const AppManifest> manifest = package.getManifest();
  return manifest ? manifest->getName() : String();
}

String packageVersion(const AppPackage& package) {
  SmartPtr<const AppManifest> manifest = package.getManifest();
  return manifest ? manifest->getVersion() : String();
}

std::string packageLibraryPath(const AppPackage& package) {
  SmartPtr<const Directory> folder = package.getDirectory();
  SmartPtr<const AppManifest> manifest = package.getManifest();
  // The name is tested before it is joined to the folder, so a manifest cannot lead the result
  // outside it.
  if (!folder || !manifest || !isSafeRelativePath(manifest->getAppDll())) return {};
  SmartPtr<File> library = File::fromString(*folder, manifest->getAppDll());
  return library ? library->getFullPath().stringPath() : std::string();
}

std::string hostExecutableFolder() { return withoutClosingSlash(getDirectory(getApplicationFilePath()).stringPath()); }

SmartPtr<FileSystemItem> fileSystemItemOf(const std::string& path, bool folder) {
  if (folder) return SmartPtr<FileSystemItem>(Directory::fromString(String(path)));
  return SmartPtr<FileSystemItem>(File::fromString(String(path)));
}

std::string fileSystemItemPath(const FileSystemItem& item) {
  return withoutClosingSlash(item.getFullPath().stringPath());
}

// The output is cleared first, so an early failure leaves null and not the caller's previous
// package.
int readPackage(const std::string& path, bool folder, SmartPtr<AppPackage>& package) {
  package.reset();
  SmartPtr<FileSystemItem> item = fileSystemItemOf(path, folder);
  return item ? AppPackage::read(*item, package) : kAppFailed;
}

bool isReadableFolder(const std::string& path) {
  SmartPtr<Directory> folder = Directory::fromString(String(path));
  return folder && folder->access(4);
}

// An installed check runs with the mutex held, so it must not call this function or the setter:
// std::mutex is not recursive. The inner block releases the mutex before the file system is asked.
bool isWritableFolder(const std::string& path) {
  {
    WritableCheck& w = writableCheck();
    std::lock_guard<std::mutex> locked(w.lock);
    if (w.check) return w.check(path);
  }
  SmartPtr<Directory> folder = Directory::fromString(String(path));
  return folder && folder->access(2);
}

void setWritableCheckForTests(std::function<bool(const std::string&)> check) {
  WritableCheck& w = writableCheck();
  std::lock_guard<std::mutex> locked(w.lock);
  w.check = std::move(check);
}

SmartPtr<InstallationRecord> installationRecord() { return currentRecord(); }

bool haveInstallationRecord() { return static_cast<bool>(currentRecord()); }

std::set<String> readAppSet(AppSet which) {
  SmartPtr<InstallationRecord> record = currentRecord();
  if (!record) return {};
  AllocMain lock(true, YV_1_1::theModels()->context(Models::CurrentContext));
  StringSetAttr* set = record->appSet(tokenOf(which));
  // The copy is complete before the lock goes out of scope, so the caller may use it without a
  // lock.
  return set ? set->valueHolder() : std::set<String>();
}

// The callback works on the live set, not a copy. If it changes the set but returns false,
// observers are not told. The result says only that the callback ran, so it is true even when
// nothing changed.
bool editAppSet(AppSet which, const std::function<bool(std::set<String>&)>& edit) {
  SmartPtr<InstallationRecord> record = currentRecord();
  if (!record) return false;
  AllocMainAll locks;
  locks.acquireLocks();
  StringSetAttr* set = record->appSet(tokenOf(which));
  if (set == nullptr) return false;
  if (edit(set->valueHolder())) set->touch(nullptr, nullptr);
  return true;
}

}  // namespace uZv7m5p1i3199t0
