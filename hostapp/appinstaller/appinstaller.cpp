// The app installer: copies an app folder or unpacks an app package into a new app folder,
// and removes an app folder. Started by the app manager with an argument vector:
//   AppInstaller -install <source file or folder> <target folder>
//   AppInstaller -uninstall <app folder>
// Exit code 0 for success, 1 for a failed operation, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "apps/appnames.h"
#include "apps/apppackage.h"
#include "platform/file.h"
#include "uzlib/models.h"
#include "yvbase/filesystem.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int fail(const std::string& what) {
  std::fprintf(stderr, "AppInstaller: %s\n", what.c_str());
  return kFailed;
}

// The package's entries below target, with the library's own unpacking (which refuses
// unsafe entry names, and more than fits, before it writes anything).
bool unpack(const fs::path& package, const fs::path& target) {
  const auto file = YV_1_1::File::fromString(YV_1_1::String(package.string()));
  const auto folder = YV_1_1::Directory::fromString(YV_1_1::String(target.string()));
  return file && folder && uZ::AppPackage::unpack(*file, *folder) == 0;
}

bool fill(const fs::path& source, bool fromFolder, const fs::path& target) {
  if (!fromFolder) return unpack(source, target);
  // Links are copied as links, never followed out of the app folder.
  std::error_code error;
  fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  return !error;
}

// The app folder is built under a temporary name beside the target, written to disk and
// renamed into place as the last step: the target appears complete or not at all. A killed
// run leaves only the temporary folder, which the host removes at its next start.
int install(const fs::path& source, const fs::path& target) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) return fail("the target exists already: " + target.string());
  const bool fromFolder = fs::is_directory(source, error);
  if (!fromFolder && !fs::is_regular_file(source, error)) return fail("no such source: " + source.string());
  std::string building;
  if (!yvplatform::makeTempFolder(target.parent_path().string(), std::string(uZ::InstallTemporaryPrefix), &building))
    return fail("cannot create a folder beside " + target.string() + ": " + std::strerror(errno));
  // Held to the end of the process: a host starting meanwhile leaves this folder alone.
  const auto working = yvplatform::FolderLock::tryLock(building);
  if (working && fill(source, fromFolder, building) && yvplatform::setOrdinaryFolderMode(building) &&
      yvplatform::syncFileSystem(building) && yvplatform::renameIntoPlace(building, target.string()))
    return kSuccess;
  fs::remove_all(building, error);  // nothing half-installed stays behind
  return fail("cannot install " + source.string() + " into " + target.string());
}

int uninstall(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return fail("no such app folder: " + folder.string());
  fs::remove_all(folder, error);
  if (error) return fail("cannot remove " + folder.string() + ": " + error.message());
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // The library's log lines (why a package was refused) go to the error output.
  uZ::Models::instance()->setLogSink([](const uZ::Models::LogLine& line) {
    std::fprintf(stderr, "AppInstaller: %s\n", line.text.stringUTF8().c_str());
  });
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "-install" && argc == 4 && argv[2][0] != '\0' && argv[3][0] != '\0') return install(argv[2], argv[3]);
  if (verb == "-uninstall" && argc == 3 && argv[2][0] != '\0') return uninstall(argv[2]);
  std::fprintf(stderr, "usage: AppInstaller -install <source> <target> | -uninstall <folder>\n");
  return kUsage;
}
