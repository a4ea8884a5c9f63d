#pragma once
// The task manager of a model context, and the job-manager interface that leads to it.
#include <vector>

#include "platform/export.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/command.h"
#include "uzlib/jobobject.h"
#include "uzlib/lockedvalue.h"
#include "yvbase/observerinfo.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// Attached to the task manager's task notice while it announces a new task: the task.
class UZ_API TaskInfo : public ObserverInfo {
  UZ_DECLARE_CLASS()
 public:
  explicit TaskInfo(SmartPtr<TaskBase> task);
  ~TaskInfo() override;
  SmartPtr<TaskBase> getTask() const { return task_; }

 private:
  SmartPtr<TaskBase> task_;
};

// A command of the framework, named like its dispatcher in the command registry.
class UZ_API Command : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit Command(const String& commandName);
  ~Command() override;
  const String& getCommandName() const noexcept { return name_; }
  // The dispatcher registered under the command's name now, or null.
  UIDispatcher* getDispatcher() const;

 private:
  String name_;
};

// A framework task that runs a command.
class UZ_API TaskCommandAdapter : public TaskBase {
  UZ_DECLARE_CLASS()
 public:
  explicit TaskCommandAdapter(SmartPtr<Command> command);
  ~TaskCommandAdapter() override;
  SmartPtr<Command> getAdaptedCommand() const { return command_; }
  // Runs the command's dispatcher in a state context of its own; 1 when there is none.
  int run() override;

 private:
  SmartPtr<Command> command_;
};

// The task manager of a model context: an observable container whose task-notice
// attribute (a text, token 1) changes when the manager's tasks do.
class UZ_API TaskManager : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned TaskNoticeToken = 1;

  explicit TaskManager(CreateType type = CreateNew, const TaskManager* source = nullptr);
  ~TaskManager() override;

  // Takes the task and announces it: the task notice changes to the text of
  // AttrStrings::TaskAdded with a TaskInfo carrying the task attached for the change.
  // Whoever changes the model holds its lock. False for a null task.
  bool addTask(const SmartPtr<TaskBase>& task);
  std::vector<SmartPtr<TaskBase>> tasks() const;

 private:
  std::vector<SmartPtr<TaskBase>> tasks_;
};

class JobManagerCompletion;

class UZ_API JobManagerInterface : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  JobManagerInterface();
  ~JobManagerInterface() override;

  // Null when the context has no task manager.
  SmartPtr<TaskManager> getTaskManager() const;
  void setTaskManager(SmartPtr<TaskManager> manager);
  // Null when the context runs no background jobs.
  SmartPtr<JobManagerCompletion> getCompletionJobManager() const;
  void setCompletionJobManager(SmartPtr<JobManagerCompletion> manager);

 private:
  LockedValue<SmartPtr<TaskManager>> taskManager_;
  LockedValue<SmartPtr<JobManagerCompletion>> completion_;
};

}  // namespace uZv7m5p1i3199t0
