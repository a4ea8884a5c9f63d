#pragma once
// The framework's main-loop thread: a real thread that runs queued functors one after
// another. Without a host application it serves as the UI thread.
#include "platform/export.h"
#include "uzlib/workqueuethread.h"

namespace uZv7m5p1i3199t0 {

class UZ_API MainLoopThread : public WorkQueueThread {
  UZ_DECLARE_CLASS()
 public:
  MainLoopThread();
  ~MainLoopThread() override;  // stops the thread

  // Queues a functor (urgent ones ahead of the ordinary ones). False, and nothing queued,
  // when the functor is null or the thread does not run.
  bool addFunctor(const SmartPtr<GenericFunctor>& functor) { return enqueue(functor); }
};

}  // namespace uZv7m5p1i3199t0
