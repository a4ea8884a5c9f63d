#pragma once
// The workspace implementation: the model context, the observer of the model's root that
// turns selection changes into events, and the workspace's listeners.
#include "platform/export.h"
#include "uzlib/modelcontext.h"
#include "yveventdispatcherimpl.h"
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

 private:
  void raiseSelectionEvent(int kind, int line);

  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> propagator_;
  SmartPtr<uZ::ModelContext> context_;
  YVWorkspace* owner_ = nullptr;
};

}  // namespace YV_1_1
