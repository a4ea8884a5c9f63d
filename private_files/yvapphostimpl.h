#pragma once
// The application host of one active app: the wrappers of the host's views and
// workspaces the app may see, the task-manager propagators, and the host events for the
// app's listeners.
#include <map>
#include <memory>
#include <vector>

#include "platform/afxtoolbar.h"
#include "platform/callgate.h"
#include "platform/export.h"
#include "private_files/yveventdispatcherimpl.h"
#include "uz3d/base3dviewer.h"
#include "uzlib/baseviewer.h"
#include "uzlib/jobobject.h"
#include "uzlib/modelcontext.h"
#include "yvapphost.h"
#include "yvtask.h"
#include "yvview.h"
#include "yvworkspace.h"

namespace YV_1_1 {

class TaskManagerEventPropagator;
class YVTaskDispatcher;

class YV_TEST_API YVAppHost::YVAppHostImpl : public YVEventDispatcher::YVEventDispatcherImpl {
  UZ_DECLARE_CLASS()
 public:
  struct ViewEntry {
    SmartPtr<YVView> view;
    YVView::YVViewImpl* impl = nullptr;  // held by view
  };
  struct WorkspaceEntry {
    SmartPtr<YVWorkspace> workspace;
    YVWorkspace::YVWorkspaceImpl* impl = nullptr;  // held by workspace
  };

  explicit YVAppHostImpl(const String& appName);
  ~YVAppHostImpl() override;

  // Wraps the given workspace (none for null) and every open 3D viewer the wrapping rule
  // takes; dispatches nothing and waits for nothing. Called once, before the app starts.
  using YVEventDispatcherImpl::init;  // the dispatcher's init(YVEventDispatcher*) stays visible
  virtual void init(YVAppHost* host, SmartPtr<uZ::ModelContext> context);
  // After the app shut down: closes the app's gate (when the app manager has not done so
  // yet), detaches and drops the task-manager propagators and drops the app's listeners, on
  // the host and on every view and workspace wrapper; the entries stay. The app objects are
  // released outside the host's lock. Calls already in the gate may still run: drain it
  // (waitForEventsInFlight) before closing the app's library.
  virtual void deinit();

  // The host's notifications; each updates the maps and delivers one event.
  virtual void informViewOpened(uZ::BaseViewer& viewer);
  virtual void informViewClosed(uZ::BaseViewer& viewer);
  virtual void informActiveViewChanged(uZ::BaseViewer& viewer);
  virtual void onWorkspaceOpened(uZ::ModelContext& context);
  virtual void onWorkspaceClosed(uZ::ModelContext& context);
  // A task was added to the task manager of a wrapped workspace: a task event for the
  // app's listeners, handed off like the other events.
  virtual void onNewTask(SmartPtr<uZ::TaskBase> task);

  // Tasks: app commands named "<app>_Tasks:<task>" (on the UI thread; from another thread
  // through the UI queue), withdrawn permissions, and the registry's commands as tasks.
  // Once the app's gate is closed (the app is shut down), registration is refused, and a
  // registration from another thread that still waits for the UI thread gives up (false).
  bool registerTask(const SmartPtr<YVTask>& task, unsigned id, const Module& module);
  bool disableTask(const String& name);
  SmartPtr<YVTask> getRegisteredTask(const String& name);
  void getRegisteredTasks(YVArray<SmartPtr<YVTask>>& tasks) const;

  // Toolbars from the app's resources, children of the host's main window (on the UI
  // thread; from another thread through the UI queue). The handle of the new toolbar, or
  // null (also once the app's gate is closed).
  void* registerToolbar(String name, unsigned id, const Module& module);
  // A new icon (the caller destroys it) of command id from the first toolbar that has an
  // image for it, or null (also from another thread once the app's gate is closed).
  HICON getIconForTask(unsigned id) const;
  // Each toolbar anew from the module's resources; a toolbar is replaced only once its
  // successor exists. False when one could not be made (that one and the later ones stay).
  bool rebuildToolbars(const Module& module);

  ViewEntry findView(uZ::BaseViewer* viewer);
  WorkspaceEntry findWorkspace(const SmartPtr<uZ::ModelContext>& context);

  String getAPIVersion() const;
  SmartPtr<YVView> getActiveViewer();
  void getViewers(YVArray<SmartPtr<YVView>>& views) const;
  SmartPtr<YVWorkspace> getWorkspace() const;
  void setStatusText(const String& text);

  const String& getAppName() const noexcept { return appName_; }
  YVAppHost* getHost() const noexcept { return host_; }

  // The app's call gate, one per app host, shared with every view and workspace wrapper
  // and every task dispatcher it makes: every call of the library into the app's code
  // (listeners, task runs, event work items, new tasks on their way) holds a pass of it
  // (callApp, host/appcall.h). The app manager closes it when it deactivates the app and
  // drains it before yvAppShutdown and before it closes the app's library.
  const std::shared_ptr<yvplatform::CallGate>& callGate() const noexcept { return gate_; }
  // Calls of the app's code in the gate now (queued event work items included).
  int eventsInFlight() const;
  // Drains the gate, and the views' pending work (views/viewwork.h): true once no call is
  // in either (but those of the calling thread); false when that did not happen within the
  // time.
  bool waitForEventsInFlight(unsigned milliseconds) const;

  // How long onWorkspaceOpened waits for the point database's structure, and how often it
  // looks.
  static constexpr double StructureWaitSeconds = 60.0;
  static constexpr unsigned StructurePollMilliseconds = 10;

 private:
  using PropagatorMap =
      std::map<SmartPtr<YVWorkspace::YVWorkspaceImpl>, SmartPtr<TaskManagerEventPropagator>, SmartPtrAddressLess>;

  // The viewer wrapping rule: the wrapper of a 3D viewer of type 3 and role 5 or 7,
  // initialised; {null, null} for any other viewer.
  ViewEntry wrapViewer(uZ::BaseViewer& viewer);
  // Wraps a context's workspace and records it with its task-manager propagator; returns
  // the new entry. A wrapper it replaces loses its listeners and its context.
  WorkspaceEntry wrapWorkspace(const SmartPtr<uZ::ModelContext>& context);
  // Records the view of a viewer; a view it replaces loses its listeners and its viewer.
  void recordView(uZ::BaseViewer* viewer, ViewEntry entry);
  // Takes a workspace's propagator out of the map (under the lock; the caller detaches and
  // releases it after leaving); null when it has none.
  SmartPtr<TaskManagerEventPropagator> takePropagator(YVWorkspace::YVWorkspaceImpl* workspace);
  bool registerTaskOnUiThread(const SmartPtr<YVTask>& task, unsigned id, const Module& module);
  void* registerToolbarOnUiThread(const String& name, unsigned id, const Module& module);
  HICON iconForTaskOnUiThread(unsigned id) const;
  // A toolbar window for toolbar resource id of module, assembled; null when Create fails.
  std::unique_ptr<CMFCToolBar> makeToolbar(unsigned id, const Module& module) const;

  std::map<uZ::BaseViewer*, ViewEntry> views_;
  std::map<uZ::ModelContext*, WorkspaceEntry> workspaces_;
  String appName_;
  std::vector<SmartPtr<YVTaskDispatcher>> taskDispatchers_;
  // Only the UI thread touches the toolbars.
  std::map<unsigned, std::unique_ptr<CMFCToolBar>> toolbars_;
  PropagatorMap taskPropagators_;
  YVAppHost* host_ = nullptr;
  const std::shared_ptr<yvplatform::CallGate> gate_ = std::make_shared<yvplatform::CallGate>();
};

}  // namespace YV_1_1
