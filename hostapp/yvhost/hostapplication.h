#pragma once
// The host's application object (type 1), registered with the framework before the
// interfaces library is loaded. It owns the host's one workspace: opening a workspace file
// makes a model context current and tells the app manager, closing does the reverse, for
// the host's own commands and for apps (YVWorkspace::openWorkspace) alike. It keeps the
// status text and the toolbars that apps register. Views are not made here yet.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "names.h"
#include "platform/win32types.h"
#include "uzlib/appinterface.h"
#include "uzlib/modelcontext.h"

namespace yvhost {

class AppsDriver;

class HostApplication : public uZ::AppInterface {
 public:
  HostApplication();
  ~HostApplication() override;

  // Who is told of opened and closed workspaces (null: nobody).
  void setApps(AppsDriver* apps);

  // Runs the work on the UI thread (at once when called there) and waits for it; false
  // when the UI thread does not run it.
  bool onUi(const std::function<void()>& work);

  // Opens the workspace file on the UI thread, closing the open one first: 0, or the
  // framework's IoCode (lastOpenError tells why).
  int openDocumentFile(const wchar_t* path) override;
  // 0, or 1 when no workspace is open.
  int closeWorkspace() override;
  SmartPtr<uZ::ModelContext> workspace() const;
  std::string lastOpenError() const;

  void setStatusText(const String& text) override;
  // How often the status text was set so far.
  std::uint64_t statusChanges() const;

  struct Toolbar {
    std::string name;
    unsigned id = 0;
    HINSTANCE module = nullptr;
  };
  void registerAppToolbar(const String& name, unsigned id, const Module& module) override;
  std::vector<Toolbar> toolbars() const;

 private:
  int openOnUi(const String& path);
  int closeOnUi();

  mutable std::mutex lock_;
  AppsDriver* apps_ = nullptr;
  int workspaceId_ = -1;
  std::string lastOpenError_;
  std::uint64_t statusChanges_ = 0;
  std::vector<Toolbar> toolbars_;
};

}  // namespace yvhost
