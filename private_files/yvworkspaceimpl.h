#pragma once
// The workspace implementation: the model context, the observer of the model's root that
// turns selection changes into events, and the workspace's listeners.
#include <functional>
#include <vector>

#include "platform/export.h"
#include "private_files/yveventdispatcherimpl.h"
#include "uzlib/modelcontext.h"
#include "uzlib/pointset.h"
#include "yvapphost.h"
#include "yvworkspace.h"

namespace YV_1_1 {

template <class Impl>
class ModelEventPropagator;

class YV_TEST_API YVWorkspace::YVWorkspaceImpl : public YVEventDispatcher::YVEventDispatcherImpl {
  UZ_DECLARE_CLASS()
 public:
  explicit YVWorkspaceImpl(SmartPtr<uZ::ModelContext> context);
  ~YVWorkspaceImpl() override;

  // Records the workspace handle and starts observing the model's root.
  using YVEventDispatcherImpl::init;  // the dispatcher's init(YVEventDispatcher*) stays visible
  virtual void init(YVWorkspace* owner);
  // The context was closed: drops it and stops observing (the observer leaves the root
  // under the context's model lock).
  virtual void onWorkspaceDestroyed();

  // The wrapped context; null once closed.
  SmartPtr<uZ::ModelContext> getModelContext() const;
  YVWorkspace* getOwner() const;
  // The handle is going away while the impl may live on (objects of the workspace hold
  // it): no event names that handle any more.
  void ownerGone(YVWorkspace* owner);

  // Raise the selection events (kind 2 and 3) for the workspace's listeners, handed off as
  // the host's events are.
  void onObjectSelectionChanged();
  void onPointSelectionChanged();

  // The operations of YVWorkspace (which see).
  static SmartPtr<YVWorkspace> openWorkspace(const String& path, const Module& module);
  void closeWorkspace();
  YVObject getRootObject();
  int getNumScans() const;
  SmartPtr<YVScan> getScan(const String& name);
  SmartPtr<YVScan> getScan(int index);
  SmartPtr<YVPointCloud> getPointCloud();
  YVObject getSelectedObject();
  void getSelectedObjects(YVArray<YVObject>& out) const;
  SmartPtr<YVPointSelection> createSelection(const YVBoundingBoxTemplate<float>& box);
  SmartPtr<YVPointSelection> getCurrentSelection();
  String getWorkspacePath() const;

  // The scan objects that getScan wraps: by index in tree order (the order of getNumScans)
  // or the first of an exact name; null when there is none or the workspace is closed.
  SmartPtr<uZ::PtSetObject> findScanObject(int index) const;
  SmartPtr<uZ::PtSetObject> findScanObject(const String& name) const;
  // Whether the model has the point database that getPointCloud reads.
  bool hasSpatialDatabase() const;

  // Inside the host, the app host object of the calling app's module, which keeps the
  // app's workspace objects. Without a lookup of its own (tests), the app manager's
  // package of that module answers.
  using AppHostLookup = std::function<SmartPtr<YVAppHost::YVAppHostImpl>(const Module& module)>;
  static void setAppHostLookup(AppHostLookup lookup);

  // How long a current selection may take to become valid, and how often it is looked at.
  static constexpr double CurrentSelectionWaitSeconds = 5.0;
  static constexpr unsigned CurrentSelectionPollMilliseconds = 10;
  static constexpr unsigned SelectionJobPollMilliseconds = 50;
  // How long an open waits for the point database's structure.
  static constexpr double StructureWaitSeconds = 60.0;

 private:
  void raiseSelectionEvent(int kind, int line);
  // The scans below the root in tree order (empty when closed or without root).
  std::vector<SmartPtr<uZ::PtSetObject>> scanObjects() const;
  // Drops the context and stops observing its root (the state of a closed workspace).
  void dropContext();

  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> propagator_;
  SmartPtr<uZ::ModelContext> context_;
  YVWorkspace* owner_ = nullptr;
  // Stand-alone: the context was made for this workspace and leaves the framework with it.
  bool ownsContext_ = false;
};

}  // namespace YV_1_1
