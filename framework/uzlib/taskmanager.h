#pragma once
// The task manager of a model context, and the job-manager interface that leads to it.
#include <mutex>

#include "platform/export.h"
#include "uzlib/attrcontainer.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// The task manager of a model context: an observable container whose task-notice
// attribute (a text, token 1) changes when the manager's tasks do.
class UZ_API TaskManager : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned TaskNoticeToken = 1;

  explicit TaskManager(CreateType type = CreateNew, const TaskManager* source = nullptr);
  ~TaskManager() override;
};

class UZ_API JobManagerInterface : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  JobManagerInterface();
  ~JobManagerInterface() override;

  // Null when the context has no task manager.
  SmartPtr<TaskManager> getTaskManager() const;
  void setTaskManager(SmartPtr<TaskManager> manager);

 private:
  mutable std::mutex lock_;
  SmartPtr<TaskManager> taskManager_;
};

}  // namespace uZv7m5p1i3199t0
