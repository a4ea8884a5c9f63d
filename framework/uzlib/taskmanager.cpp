/*
 * Keeps a list of tasks and announces each addition through a text attribute that observers watch.
 * The added task hangs on that attribute only while its text changes, so observers must pick it up
 * during the notification. A command task stores a command name's holder and looks the dispatcher
 * up on each run. The job-manager interface keeps its two managers in locked values and hands out
 * counted pointers, so a caller's manager survives a later replacement.
 */
#include "uzlib/taskmanager.h"

#include <utility>

#include "attributes/attr.h"
#include "uzlib/attrstrings.h"
#include "uzlib/selection.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(TaskManager, L"TaskManager", AttrContainer, frameworkModule())

TaskManager::TaskManager(CreateType type, const TaskManager* source) : AttrContainer(type, source) {
  declareAttributeAt(TaskNoticeToken, L"taskNotice", new Attr<String>(CreateNew, nullptr));
}

TaskManager::~TaskManager() = default;

bool TaskManager::addTask(const SmartPtr<TaskBase>& task) {
  if (!task) return false;
  // Stored before the notice changes, so an observer that calls tasks() during the announcement
  // already finds the new task.
  tasks_.push_back(task);
  auto* notice = static_cast<Attr<String>*>(getAttribute(TaskNoticeToken));
  SmartPtr<ObserverInfo> info(new TaskInfo(task));
  notice->addNotifyInfo(info);
  // The text is the same for every task; only the attached info tells observers which one was
  // added.
  notice->setValueUnchecked(AttrStrings::text(AttrStrings::TaskAdded), nullptr, nullptr);
  // Detached so that a later change of the notice does not carry this task; the local pointer
  // still holds the info until return.
  notice->removeNotifyInfo(info.get(), true);
  return true;
}

std::vector<SmartPtr<TaskBase>> TaskManager::tasks() const { return tasks_; }

UZ_IMPLEMENT_CLASS(TaskInfo, L"TaskInfo", ObserverInfo, frameworkModule())

TaskInfo::TaskInfo(SmartPtr<TaskBase> task) : task_(std::move(task)) {}
TaskInfo::~TaskInfo() = default;

UZ_IMPLEMENT_CLASS(Command, L"Command", BaseNode, frameworkModule())

Command::Command(const String& commandName) : name_(commandName) {}
Command::~Command() = default;

UIDispatcher* Command::getDispatcher() const { return UIDispatcher::getCommand(name_); }

UZ_IMPLEMENT_CLASS(TaskCommandAdapter, L"TaskCommandAdapter", TaskBase, frameworkModule())

TaskCommandAdapter::TaskCommandAdapter(SmartPtr<Command> command) : command_(std::move(command)) {}
TaskCommandAdapter::~TaskCommandAdapter() = default;

int TaskCommandAdapter::run() {
  if (!command_) return 1;
  // Looked up at run time, so a command registered after the adapter was built is found. The
  // reference stays in scope until execute returns.
  CommandRef dispatcher = UIDispatcher::lockCommand(command_->getCommandName());
  if (!dispatcher) return 1;
  SmartPtr<StateContext> context(new StateContext);
  dispatcher->execute(*context);
  return 0;
}

UZ_IMPLEMENT_CLASS(JobManagerInterface, L"JobManagerInterface", BaseNode, frameworkModule())

JobManagerInterface::JobManagerInterface() = default;
JobManagerInterface::~JobManagerInterface() = default;

SmartPtr<TaskManager> JobManagerInterface::getTaskManager() const { return taskManager_.get(); }

void JobManagerInterface::setTaskManager(SmartPtr<TaskManager> manager) { taskManager_.set(std::move(manager)); }

SmartPtr<JobManagerCompletion> JobManagerInterface::getCompletionJobManager() const { return completion_.get(); }

void JobManagerInterface::setCompletionJobManager(SmartPtr<JobManagerCompletion> manager) {
  completion_.set(std::move(manager));
}

}  // namespace uZv7m5p1i3199t0
