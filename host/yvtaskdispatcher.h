#pragma once
// The host command of an app task (YVTaskDispatcher), and the tasks an app gets for
// commands of the registry (YVUIDispatcherTask).
#include <memory>
#include <mutex>

#include "platform/callgate.h"
#include "platform/export.h"
#include "uzlib/command.h"
#include "uzlib/restrictionmanager.h"
#include "yvbase/basenode.h"
#include "yvbase/module.h"
#include "yvsmartptr.h"
#include "yvtask.h"

namespace YV_1_1 {

// Runs its task on the UI thread, through the app's gate, and writes the usage record of
// the run; invoked on another thread it posts its command to the main window instead.
// Reference counted through its BaseNode part; the command registry finds it while a
// reference is held. Not exported (nor is YVUIDispatcherTask): apps reach both only as
// YVTask and through the registry.
class YVTaskDispatcher : public uZ::UIDispatcher, public BaseNode {
 public:
  // `gate` is the app's call gate (null: none).
  YVTaskDispatcher(SmartPtr<YVTask> task, const String& name, const Module& module,
                   std::shared_ptr<yvplatform::CallGate> gate = nullptr);
  ~YVTaskDispatcher() override;

  // Always {3, 0}: an app task may always run.
  State getState(const uZ::StateContext& context) const override;
  // See above; an exception thrown by the task's perform is contained and logged here, and
  // a closed gate runs nothing (no usage record then). The result is always empty.
  uZ::CommandResult execute(const uZ::StateContext& context) override;

  // Lets go of the app's task (its code is the app's): the app host's deinit calls it, so
  // that a dispatcher the registry still holds keeps nothing of the app. A run in
  // progress keeps the task until it returns, and lets go of it inside the gate.
  void retireTask();

 private:
  SmartPtr<YVTask> currentTask() const;

  mutable std::mutex taskLock_;
  SmartPtr<YVTask> task_;
  std::shared_ptr<yvplatform::CallGate> gate_;
};

// A task that runs a command of the registry: the command registered under its name when
// it is performed (nothing once the command is gone), if the permission manager permits it
// and its state lets it run.
class YVUIDispatcherTask : public YVTask {
 public:
  // `command` is the dispatcher found for `name` when the task is made; a null one makes a
  // task that does nothing.
  YVUIDispatcherTask(uZ::UIDispatcher* command, const String& name,
                     SmartPtr<uZ::RestrictionManager> restrictionManager);
  void perform() override;

 protected:
  ~YVUIDispatcherTask() override;

 private:
  bool hasCommand_;
  SmartPtr<uZ::RestrictionManager> restrictionManager_;
};

// A task that shows or hides a pane of the host's main frame.
class YV_TEST_API YVToolbarTask : public YVTask {
 public:
  explicit YVToolbarTask(const String& name);
  void setPaneId(unsigned paneId) noexcept { paneId_ = paneId; }
  void perform() override;

 protected:
  ~YVToolbarTask() override;

 private:
  unsigned paneId_ = 0;
};

}  // namespace YV_1_1
