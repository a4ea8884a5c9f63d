#pragma once
// Base of the framework's threads: a counted object that knows its thread's id.
#include <atomic>

#include "platform/export.h"
#include "platform/win32types.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"

namespace uZv7m5p1i3199t0 {

class UZ_API ThreadBase : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  ThreadBase() noexcept = default;
  ~ThreadBase() override;

  // The kernel id of the thread; 0 before it runs.
  DWORD getThreadID() const noexcept { return threadId_.load(std::memory_order_acquire); }

 protected:
  void setThreadID(DWORD id) noexcept { threadId_.store(id, std::memory_order_release); }

 private:
  std::atomic<DWORD> threadId_{0};
};

}  // namespace uZv7m5p1i3199t0
