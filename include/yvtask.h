#pragma once
// A task an app registers as a host command: a name and the work it performs.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_API YVTask : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit YVTask(const String& name);
  YVTask(const YVTask& other);
  YVTask& operator=(const YVTask&) = delete;

  const String& getName() const noexcept { return name_; }
  // The work of the task; the default does nothing.
  virtual void perform();

 protected:
  // Only the last reference destroys a task.
  ~YVTask() override;

 private:
  String name_;
};

}  // namespace YV_1_1
