#include "uzlib/taskmanager.h"

#include <utility>

#include "attributes/attr.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(TaskManager, L"TaskManager", AttrContainer, frameworkModule())

TaskManager::TaskManager(CreateType type, const TaskManager* source) : AttrContainer(type, source) {
  declareAttributeAt(TaskNoticeToken, L"taskNotice", new Attr<String>(CreateNew, nullptr));
}

TaskManager::~TaskManager() = default;

UZ_IMPLEMENT_CLASS(JobManagerInterface, L"JobManagerInterface", BaseNode, frameworkModule())

JobManagerInterface::JobManagerInterface() = default;
JobManagerInterface::~JobManagerInterface() = default;

SmartPtr<TaskManager> JobManagerInterface::getTaskManager() const {
  std::lock_guard<std::mutex> lock(lock_);
  return taskManager_;
}

void JobManagerInterface::setTaskManager(SmartPtr<TaskManager> manager) {
  SmartPtr<TaskManager> old;
  std::lock_guard<std::mutex> lock(lock_);
  old = std::exchange(taskManager_, std::move(manager));
}

}  // namespace uZv7m5p1i3199t0
