#pragma once
// An app's handle on the host: the API version, the views and the workspace the app may
// see, the status text, the app's tasks (host commands) and toolbars, and the host's events
// (views opened, closed and activated, workspaces opened and closed, tasks added) for the
// listeners the app adds here.
#include "platform/export.h"
#include "yvarray.h"
#include "yvbase/module.h"
#include "yvbase/string.h"
#include "yveventdispatcher.h"
#include "yvsmartptr.h"
#include "yvtask.h"
#include "yvview.h"
#include "yvworkspace.h"

namespace YV_1_1 {

class YV_API YVAppHost : public YVEventDispatcher {
  UZ_DECLARE_CLASS()
 public:
  class YVAppHostImpl;

  explicit YVAppHost(const SmartPtr<YVAppHostImpl>& impl);
  ~YVAppHost() override;

  // The host's API version, e.g. "1.1.0.0.0".
  String getAPIVersion() const;
  // The view of the host's active lead viewer, or null.
  SmartPtr<YVView> getActiveViewer();
  // Every view, ordered by their viewers; an empty host leaves the array untouched.
  void getViewers(YVArray<SmartPtr<YVView>>& views) const;
  // The open workspace, or null.
  SmartPtr<YVWorkspace> getWorkspace() const;
  void setStatusText(const String& text);

  // Makes the task a host command named "<app name>_Tasks:<task name>", bound to command
  // id `id` (the id the app's toolbar buttons use) in `module`, the app's module. False
  // when the name is taken, the binding is refused, the host permits no commands, or the
  // task is empty. Any thread; the work is done on the UI thread.
  bool registerTask(const SmartPtr<YVTask>& task, unsigned int id, const Module& module);
  // Withdraws the permission of a task (by task name or full command name) or of any host
  // command (by its name). False when there is no such command.
  bool disableTask(const String& name);
  // A new task that runs the command of that task name or command name, or null.
  SmartPtr<YVTask> getRegisteredTask(const String& name);
  // A new task for every permitted command of the host (this app's and all others).
  void getRegisteredTasks(YVArray<SmartPtr<YVTask>>& tasks) const;
  // Makes a toolbar of the main window from toolbar resource `id` of `module` and answers
  // its window handle (HWND), or null. Every later successful registerTask rebuilds the
  // app's toolbars: the handle then names no window any more.
  void* registerToolbar(String name, unsigned int id, const Module& module);

 private:
  SmartPtr<YVAppHostImpl> impl_;
};

}  // namespace YV_1_1
