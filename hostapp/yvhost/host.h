#pragma once
// One run of the host: its home folder and log, the UI thread with its queue and the main
// window, the application object (type 1) with its installation record, the interfaces
// library and the app manager, and the workspace. start brings them up in the order the
// host does; the destructor takes them down in reverse.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "appsdriver.h"
#include "home.h"
#include "hostapplication.h"
#include "hostlog.h"
#include "names.h"
#include "platform/mfc.h"
#include "platform/win32types.h"
#include "uzlib/installations.h"
#include "uzlib/mainframe.h"
#include "uzlib/mainloopthread.h"

namespace yvhost {

class Terminal;

class Host {
 public:
  explicit Host(Terminal& terminal);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Brings the host up with its home folder: HostError when a step fails (whatever came
  // up is taken down again by the destructor).
  void start(const std::string& home);

  Terminal& terminal() const noexcept { return terminal_; }
  HostApplication& application() const noexcept { return *app_; }
  AppsDriver& apps() const noexcept { return *apps_; }
  const HomeFolder& home() const noexcept { return *home_; }
  HostLog& log() const noexcept { return *log_; }

  // Runs the work on the UI thread and waits for it; what it throws is thrown here.
  void onUi(const std::function<void()>& work);
  // Opens the workspace file as the host's workspace; HostError naming the file.
  void openWorkspace(const std::string& path);
  // Writes the installation file when the set of active apps changed since it was read.
  void saveActiveApps();

 private:
  void startUiThread();
  void registerApplication();
  void loadInterfaces();
  void startApps();
  // The start's steps undone in reverse, as far as they were done.
  void takeDown();
  std::set<std::string> activeApps() const;
  void setActiveApps(const std::set<std::string>& names);

  Terminal& terminal_;
  std::unique_ptr<HomeFolder> home_;
  std::unique_ptr<HostLog> log_;
  SmartPtr<uZ::MainLoopThread> ui_;
  SmartPtr<HostApplication> app_;
  SmartPtr<uZ::Installations> installations_;
  std::unique_ptr<uZ::MainFrame> frame_;
  CWinApp winApp_;
  HMODULE interfaces_ = nullptr;
  HMODULE appsLibrary_ = nullptr;
  std::unique_ptr<AppsDriver> apps_;
  std::set<std::string> savedActive_;
  bool registered_ = false;
};

}  // namespace yvhost
