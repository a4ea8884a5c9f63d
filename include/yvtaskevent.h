#pragma once
// A task was added to the host's task manager (kind 0).
#include "yvevent.h"

namespace YV_1_1 {

class YVTask;

class YV_API YVTaskEvent : public YVEvent {
  UZ_DECLARE_CLASS()
 public:
  enum Kind : int { TASK_ADDED = 0 };

  YVTaskEvent() noexcept;
  YVTaskEvent(int kind, const SmartPtr<YVTask>& task);
  ~YVTaskEvent() override;

  virtual SmartPtr<YVTask> getTask() const;

 private:
  SmartPtr<YVTask> task_;
};

}  // namespace YV_1_1
