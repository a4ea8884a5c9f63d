#pragma once
// The host's one way into the app manager of the interfaces library. The program does not
// link the interfaces library: it registers its application object first and loads the
// library afterwards, as the host does, so that the library finds a host and stays passive.
// libyvhostapps.so (apps/) links the library and is loaded after it; the program reaches
// it through these virtual calls alone. Every call but the constructor's runs on the UI
// thread. Status codes are those of the app manager (docs/apps.md).
#include <string>
#include <vector>

#include "platform/win32types.h"

namespace uZv7m5p1i3199t0 {
class BaseViewer;
class ModelContext;
}  // namespace uZv7m5p1i3199t0

namespace yvhost {

class TerminalIo;

struct AppInfo {
  std::string name;
  std::string version;
  std::string description;
  std::string folder;
  bool active = false;
  HINSTANCE module = nullptr;  // the app library's, while it is active
};

class AppsDriver {
 public:
  virtual ~AppsDriver() = default;

  // initInstalledApps, then initActiveApps: 0, or the first failing status.
  virtual int start() = 0;
  // AppManager::cleanup: every active app is deactivated.
  virtual void stop() = 0;

  // The installed apps by name.
  virtual std::vector<AppInfo> apps() const = 0;
  // The app manager's "WithUI" forms: they confirm and report on the terminal, naming the
  // package or app. Installing activates the app, as the "Apps" dialog does.
  virtual int install(const std::string& path) = 0;
  virtual int activate(const std::string& name) = 0;
  virtual int remove(const std::string& name) = 0;
  virtual int deactivate(const std::string& name) = 0;
  // Reads an app folder or package file as installing does: 0 with its app name, or the
  // status that refused it.
  virtual int read(const std::string& path, std::string* name) const = 0;
  virtual int pack(const std::string& folder, const std::string& package) = 0;

  virtual void workspaceOpened(uZv7m5p1i3199t0::ModelContext& context) = 0;
  virtual void workspaceClosed(uZv7m5p1i3199t0::ModelContext& context) = 0;
};

// The library's entry point, looked up by this name: a new driver (the caller deletes it
// before it closes the library) whose confirmations and messages go to the terminal.
using CreateAppsDriver = AppsDriver*(TerminalIo& terminal);
inline constexpr char kCreateAppsDriver[] = "yvhostCreateAppsDriver";

}  // namespace yvhost
