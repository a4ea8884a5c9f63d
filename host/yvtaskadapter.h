#pragma once
// The framework-side form of an app task: an AppTask that holds a YVTask and runs it.
#include <atomic>

#include "platform/export.h"
#include "uzbase/keytable.h"
#include "uzlib/jobobject.h"
#include "yvsmartptr.h"
#include "yvtask.h"

namespace YV_1_1 {

class YV_TEST_API YVTaskAdapter : public uZ::AppTask {
  UZ_DECLARE_CLASS()
 public:
  YVTaskAdapter(CreateType type, const uZ::AppTask* source);
  ~YVTaskAdapter() override;

  SmartPtr<YVTask> getTask() const { return task_; }
  // The task it runs (the framework side hands it over).
  void setTask(SmartPtr<YVTask> task) { task_ = std::move(task); }

  unsigned getTaskType() const override;                // 7
  unsigned getLastHardCodedFieldToken() const override; // 1
  // A new adapter sharing the task, not performed.
  uZ::TaskBase* duplicate(CreateType type) const override;
  void init(CreateType type, const uZ::AttrContainer* source) override;
  unsigned getCompletionFlags() const override;         // 0xFFFFFFFF
  String getInputName(unsigned token) const override;
  unsigned getInputToken(const String& name) const override;
  bool wasPerformed() const override { return performed_.load(std::memory_order_acquire); }
  // Performs the task when there is one (an exception it throws is contained and logged:
  // not performed then); answers 0 in every case.
  int run() override;

  // The adapter's inputs: only the end entry.
  static const uZ::FieldDefinition* inputTable();
  // Names of inputs; nothing fills it.
  static const uZ::KeyTable& inputKeys();

 private:
  SmartPtr<YVTask> task_;
  std::atomic<bool> performed_{false};
};

}  // namespace YV_1_1
