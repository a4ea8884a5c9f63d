#pragma once
// The observer of a wrapped workspace's task manager, one per workspace an app host wraps.
#include <mutex>

#include "platform/export.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/observer.h"
#include "yvapphost.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_TEST_API TaskManagerEventPropagator : public uZ::Observer {
  UZ_DECLARE_CLASS()
 public:
  explicit TaskManagerEventPropagator(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl);
  ~TaskManagerEventPropagator() override;

  // Starts observing the workspace's task manager for this host (nothing for null).
  void attach(YVAppHost::YVAppHostImpl* owner);
  // Stops observing and lets go of the workspace; nothing when never attached.
  void detach();

  // A change of the observed task notice: a new task is announced (the notice changes to
  // the text of AttrStrings::TaskAdded with a TaskInfo attached). The task is taken out
  // under the model lock; the host hears of it after the lock is released. Answers what
  // the framework's changedNotify answers.
  uZ::Action::ExecReturn changedNotify(uZ::Observer* changed, uZ::Observer* other) override;

  bool isObserving() const noexcept { return observing_; }

 private:
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace() const;

  mutable std::mutex lock_;  // guards workspaceImpl_: detach may run while a change is told
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl_;
  YVAppHost::YVAppHostImpl* owner_ = nullptr;
  bool observing_ = false;
};

}  // namespace YV_1_1
