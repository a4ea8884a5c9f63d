#pragma once
// What the app manager and the API-1.1 package use of packages, files and folders and of
// the host's installation record, in one place. Paths are UTF-8, folders without their
// closing "/".
#include <functional>
#include <set>
#include <string>

#include "apps/apppackage.h"
#include "platform/export.h"
#include "yvbase/filesystem.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// The package's app folder (empty for a package read from a file).
std::string packageFolder(const AppPackage& package);
// The manifest's app name and version text (empty without a manifest).
String packageAppName(const AppPackage& package);
String packageVersion(const AppPackage& package);
// Full path of the app library in the app folder; empty without folder or manifest, or
// when the manifest names none or one outside the folder.
std::string packageLibraryPath(const AppPackage& package);

// The host executable's folder.
std::string hostExecutableFolder();
// The folder (folder true) or file item of a path; null for an empty path.
YV_TEST_API SmartPtr<FileSystemItem> fileSystemItemOf(const std::string& path, bool folder);
// A file's full path; a folder's without its closing "/".
std::string fileSystemItemPath(const FileSystemItem& item);
// AppPackage::read of the folder or file at path.
YV_TEST_API int readPackage(const std::string& path, bool folder, SmartPtr<AppPackage>& package);

bool isReadableFolder(const std::string& path);
bool isWritableFolder(const std::string& path);
// Replaces the writability test of folders (null: the file system's own). For tests:
// CI runs as root, who may write everywhere.
YV_TEST_API void setWritableCheckForTests(std::function<bool(const std::string&)> check);

// The two app name sets of the host's installation record.
enum class AppSet { Installed, Active };
class InstallationRecord;
// The host's installation record, or null (see haveInstallationRecord).
SmartPtr<InstallationRecord> installationRecord();
// False without a host application, an Installations object in its field 7, or a record.
bool haveInstallationRecord();
// A copy of the set, read under the current context's model lock (empty without a record).
YV_TEST_API std::set<String> readAppSet(AppSet which);
// Changes the set in place under the locks of every model context; when edit returns
// true the set's observers are told. False without a record.
YV_TEST_API bool editAppSet(AppSet which, const std::function<bool(std::set<String>&)>& edit);

}  // namespace uZv7m5p1i3199t0
