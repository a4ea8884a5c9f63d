#pragma once
// The observer of a wrapped workspace's task manager, one per workspace an app host wraps.
#include "platform/export.h"
#include "uzlib/observer.h"
#include "yvapphost.h"
#include "yvsmartptr.h"
#include "yvworkspaceimpl.h"

namespace YV_1_1 {

class YV_API TaskManagerEventPropagator : public uZ::Observer {
  UZ_DECLARE_CLASS()
 public:
  explicit TaskManagerEventPropagator(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl);
  ~TaskManagerEventPropagator() override;

  // Starts observing the workspace's task manager for this host (nothing for null).
  void attach(YVAppHost::YVAppHostImpl* owner);
  // Stops observing and lets go of the workspace; nothing when never attached.
  void detach();

  YVAppHost::YVAppHostImpl* getOwner() const noexcept { return owner_; }
  bool isObserving() const noexcept { return observing_; }

 private:
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl_;
  YVAppHost::YVAppHostImpl* owner_ = nullptr;
  bool observing_ = false;
};

}  // namespace YV_1_1
