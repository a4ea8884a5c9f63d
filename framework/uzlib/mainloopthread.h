#pragma once
// The framework's main-loop thread: a real thread that runs queued functors one after
// another. Without a host application it serves as the UI thread.
#include <cstddef>
#include <memory>

#include "platform/export.h"
#include "uzlib/functor.h"
#include "uzlib/threadbase.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API MainLoopThread : public ThreadBase {
  UZ_DECLARE_CLASS()
 public:
  enum class CancelResult {
    NotQueued,        // neither queued nor running (already done, or never added)
    Dropped,          // was queued and will not run
    WaitedForRun,     // was running; it has finished and the thread let go of it
    RunningOnCaller,  // is running on the calling thread itself; not waited for
  };

  MainLoopThread();
  ~MainLoopThread() override;  // stops the thread

  // Starts the thread and returns once it runs and its id is known. True while it runs;
  // a stopped thread does not start again.
  bool start();
  // Lets a running functor finish, drops the queued ones (they never run) and joins the
  // thread. From the thread itself it only asks the loop to end.
  void stop();
  bool isThreadAlive() const;

  // Queues a functor (urgent ones ahead of the ordinary ones). False, and nothing queued,
  // when the functor is null or the thread does not run.
  bool addFunctor(const SmartPtr<GenericFunctor>& functor);

  // Takes a functor back: a queued one is dropped, a running one is waited for until the
  // thread has let go of it. Afterwards the thread holds no reference to it.
  CancelResult cancelFunctor(const GenericFunctor* functor);

  // Test hooks: while held the thread takes no functor; queuedCount() counts the functors
  // waiting.
  void setHeld(bool held);
  std::size_t queuedCount() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace uZv7m5p1i3199t0
