// The app manager's side of the host: AppsDriver over the interfaces library's AppManager,
// with the terminal as its user interaction. Built into libyvhostapps.so, which the host
// loads once the interfaces library is loaded (appsdriver.h says why).
#include "appsdriver.h"

#include <memory>

#include "apps/appmanager.h"
#include "apps/apppackage.h"
#include "apps/appstatus.h"
#include "names.h"
#include "platform/export.h"
#include "platform/file.h"
#include "terminalinteraction.h"
#include "uzlib/modelcontext.h"
#include "uzlib/progressbar.h"
#include "yvbase/filesystem.h"

namespace yvhost {
namespace {

using uZ::AppManager;
using uZ::AppPackage;

// The disk decides: an existing folder becomes a Directory, and any other path, even one that does
// not exist, becomes a File. A missing path is therefore not reported here but left to whoever
// reads the item.
SmartPtr<FileSystemItem> itemOf(const std::string& path) {
  if (yvplatform::isFolder(path)) return SmartPtr<FileSystemItem>(Directory::fromString(String::fromUTF8(path)));
  return SmartPtr<FileSystemItem>(File::fromString(String::fromUTF8(path)));
}

// The name is the one the app manager lists, not the manifest's. Without a manifest the version
// and description stay empty, and without a directory the folder does.
AppInfo infoOf(const String& name, const AppPackage& package) {
  AppInfo info;
  info.name = name.stringUTF8();
  if (SmartPtr<const uZ::AppManifest> manifest = package.getManifest()) {
    info.version = manifest->getVersion().stringUTF8();
    info.description = manifest->getDescription().stringUTF8();
  }
  if (SmartPtr<const Directory> folder = package.getDirectory()) {
    // Trailing slashes are cut so that messages show a plain path: "/tmp/Apps/Greeter/" becomes
    // "/tmp/Apps/Greeter". The size test keeps a lone "/" from becoming empty.
    info.folder = folder->getFullPath().stringPath();
    while (info.folder.size() > 1 && info.folder.back() == '/') info.folder.pop_back();
  }
  info.active = package.isActive();
  info.module = package.getModule();
  return info;
}

// Holds no app state of its own: each call fetches the AppManager instance anew. The interaction
// is shared with the platform, which gets it as user responder in start(), while the driver keeps
// it to name the subject of coming messages.
class ManagerDriver final : public AppsDriver {
 public:
  explicit ManagerDriver(TerminalIo& terminal) : interaction_(std::make_shared<TerminalInteraction>(terminal)) {}

  int start() override {
    SmartPtr<AppManager> manager = AppManager::getInstance();
    // Set before the apps are initialised, so that a question or message raised while they start
    // already reaches the terminal.
    yvplatform::setUserResponder(interaction_);
    const int installed = manager->initInstalledApps();
    // Runs even when the first call failed, so one bad installed app need not keep the others from
    // starting. The first status has precedence: 3 and then 5 returns 3, 0 and then 5 returns 5.
    const int active = manager->initActiveApps();
    return installed != 0 ? installed : active;
  }

  void stop() override {
    // Clean-up goes first, while the responder is still set, so that messages from apps being
    // deactivated can still be shown.
    AppManager::cleanup();
    // The responder's code is in this library, which goes after the host stops.
    yvplatform::setUserResponder(nullptr);
  }

  std::vector<AppInfo> apps() const override {
    SmartPtr<AppManager> manager = AppManager::getInstance();
    // A name for which the manager returns no package is left out, so the result can be shorter
    // than the manager's list.
    std::vector<AppInfo> out;
    for (const String& name : manager->getInstalledApps())
      if (SmartPtr<AppPackage> package = manager->getAppPackage(name)) out.push_back(infoOf(name, *package));
    return out;
  }

  int install(const std::string& path) override {
    // Must precede the call: the install question and the error lines raised inside it take their
    // subject from here.
    interaction_->setSubject(path);
    return AppManager::getInstance()->installAndActivateAppWithUI(String::fromUTF8(path));
  }

  int activate(const std::string& name) override {
    interaction_->setSubject(name);
    return AppManager::getInstance()->activateAppWithUI(String::fromUTF8(name));
  }

  int remove(const std::string& name) override {
    interaction_->setSubject(name);
    return AppManager::getInstance()->uninstallAppWithUI(String::fromUTF8(name));
  }

  // Has no form with user interaction, so no subject is set and the caller has to report a failing
  // status itself.
  int deactivate(const std::string& name) override {
    return AppManager::getInstance()->deactivateApp(String::fromUTF8(name));
  }

  // Writes *name only on status 0 with a manifest present and otherwise leaves it untouched, so
  // callers pass a string that starts out empty.
  int read(const std::string& path, std::string* name) const override {
    SmartPtr<FileSystemItem> item = itemOf(path);
    SmartPtr<AppPackage> package;
    const int status = item ? AppPackage::read(*item, package) : uZ::kAppNoPackage;
    if (status == 0 && package && package->getManifest()) *name = package->getManifest()->getName().stringUTF8();
    return status;
  }

  int pack(const std::string& folder, const std::string& package) override {
    const SmartPtr<Directory> source = Directory::fromString(String::fromUTF8(folder));
    const SmartPtr<File> target = File::fromString(String::fromUTF8(package));
    if (!source || !target) return uZ::kAppFailed;
    // Lives until the function returns, so the progress bar spans the whole packing.
    uZ::ProgressBar progress(String(L"Packing ") + String::fromUTF8(folder), 0);
    return AppPackage::pack(*source, *target);
  }

  void workspaceOpened(uZ::ModelContext& context) override {
    AppManager::getInstance()->informWorkspaceOpened(context);
  }
  void workspaceClosed(uZ::ModelContext& context) override {
    AppManager::getInstance()->informWorkspaceClosed(context);
  }

 private:
  std::shared_ptr<TerminalInteraction> interaction_;
};

}  // namespace
}  // namespace yvhost

// C linkage keeps the symbol unmangled, so a lookup by the text in kCreateAppsDriver finds it; the
// two names must stay equal. The driver's interaction keeps a reference to the terminal, which
// therefore has to outlive the driver.
extern "C" PLATFORM_API yvhost::AppsDriver* yvhostCreateAppsDriver(yvhost::TerminalIo& terminal) {
  return new yvhost::ManagerDriver(terminal);
}
