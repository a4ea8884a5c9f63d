#pragma once
// The application host of one active app: the wrappers of the host's views and
// workspaces the app may see, the task-manager propagators, and the host events for the
// app's listeners.
#include <map>
#include <memory>
#include <vector>

#include "eventsinflight.h"
#include "platform/export.h"
#include "uz3d/base3dviewer.h"
#include "uzlib/baseviewer.h"
#include "uzlib/modelcontext.h"
#include "yvapphost.h"
#include "yveventdispatcherimpl.h"
#include "yvview.h"
#include "yvworkspace.h"

namespace YV_1_1 {

class TaskManagerEventPropagator;

class YV_API YVAppHost::YVAppHostImpl : public YVEventDispatcher::YVEventDispatcherImpl {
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
  virtual void init(YVAppHost* host, SmartPtr<uZ::ModelContext> context);
  // After the app shut down: detaches and drops the task-manager propagators and drops the
  // app's listeners, on the host and on every view and workspace wrapper; the entries stay.
  // The app objects are released outside the host's lock. Events already in flight may
  // still run: wait for eventsInFlight() to reach zero before closing the app's library.
  virtual void deinit();

  // The host's notifications; each updates the maps and delivers one event.
  virtual void informViewOpened(uZ::BaseViewer& viewer);
  virtual void informViewClosed(uZ::BaseViewer& viewer);
  virtual void informActiveViewChanged(uZ::BaseViewer& viewer);
  virtual void onWorkspaceOpened(uZ::ModelContext& context);
  virtual void onWorkspaceClosed(uZ::ModelContext& context);

  ViewEntry findView(uZ::BaseViewer* viewer);
  WorkspaceEntry findWorkspace(const SmartPtr<uZ::ModelContext>& context);

  String getAPIVersion() const;
  SmartPtr<YVView> getActiveViewer();
  void getViewers(YVArray<SmartPtr<YVView>>& views) const;
  SmartPtr<YVWorkspace> getWorkspace() const;
  void setStatusText(const String& text);

  const String& getAppName() const noexcept { return appName_; }
  YVAppHost* getHost() const noexcept { return host_; }

  // Deliveries of this app's events under way (queued, running, or dispatching on the host
  // or on one of its wrappers).
  int eventsInFlight() const;
  // True once none is under way; false when that did not happen within the time.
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
  // the new entry.
  WorkspaceEntry wrapWorkspace(const SmartPtr<uZ::ModelContext>& context);
  void recordView(uZ::BaseViewer* viewer, ViewEntry entry);

  std::map<uZ::BaseViewer*, ViewEntry> views_;
  std::map<uZ::ModelContext*, WorkspaceEntry> workspaces_;
  String appName_;
  PropagatorMap taskPropagators_;
  YVAppHost* host_ = nullptr;
  std::shared_ptr<EventsInFlight> inFlight_;
};

}  // namespace YV_1_1
