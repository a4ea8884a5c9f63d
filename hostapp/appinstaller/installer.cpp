#include "appinstaller/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "apps/appnames.h"
#include "apps/apppackage.h"
#include "platform/file.h"
#include "uzlib/models.h"
#include "yvbase/filesystem.h"

namespace appinstaller {

namespace fs = std::filesystem;

namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::function<void(Step)>& stepHook() {
  static std::function<void(Step)> hook;
  return hook;
}

void reached(Step step) {
  if (stepHook()) stepHook()(step);
}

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

bool built(const std::string& folder) {
  if (!yvplatform::setOrdinaryFolderMode(folder) || !yvplatform::syncFileSystem(folder)) return false;
  reached(Step::InstallBuilt);
  return true;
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
  const auto working = yvplatform::FolderHandle::open(building);
  if (working && working->tryLock() && fill(source, fromFolder, building) && built(building) &&
      yvplatform::renameIntoPlace(building, target.string()))
    return kSuccess;
  fs::remove_all(building, error);  // nothing half-installed stays behind
  return fail("cannot install " + source.string() + " into " + target.string());
}

// The mirror of install: the app folder leaves its name in one rename (to a temporary name
// beside it, locked like one being built) and is deleted afterwards. A killed run leaves the
// app whole or a temporary folder that the host's next start removes, never half an app.
int uninstall(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return fail("no such app folder: " + folder.string());
  // flock holds the folder itself, so the lock moves with it.
  const auto removing = yvplatform::FolderHandle::open(folder.string());
  std::string aside;
  if (!removing || !removing->tryLock() ||
      !yvplatform::renameAside(folder.string(), std::string(uZ::InstallTemporaryPrefix), &aside))
    return fail("cannot remove " + folder.string() + ": " + std::strerror(errno));
  reached(Step::RemoveMovedAside);
  fs::remove_all(aside, error);
  // The app is gone either way; what could not be deleted goes at the host's next start.
  if (error)
    std::fprintf(stderr, "AppInstaller: cannot delete all of %s: %s\n", aside.c_str(), error.message().c_str());
  return kSuccess;
}

}  // namespace

void setStepHook(std::function<void(Step)> hook) { stepHook() = std::move(hook); }

int run(int argc, char** argv) {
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

}  // namespace appinstaller
