#pragma once
// A real thread that runs queued functors one after another: the common part of the
// main-loop thread and the worker threads.
#include <cstddef>
#include <memory>

#include "platform/export.h"
#include "uzlib/functor.h"
#include "uzlib/threadbase.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API WorkQueueThread : public ThreadBase {
 public:
  enum class CancelResult {
    NotQueued,        // neither queued nor running (already done, or never added)
    Dropped,          // was queued and will not run
    WaitedForRun,     // was running; it has finished and the thread let go of it
    RunningOnCaller,  // is running on the calling thread itself; not waited for
  };

  ~WorkQueueThread() override;  // stops a thread that does not end by itself

  // Starts the thread and returns once it runs and its id is known. True while it runs;
  // a thread that has ended does not start again.
  bool start();
  // Lets a running functor finish, drops the queued ones (they never run) and, for a
  // thread that does not end by itself, joins it. From the thread itself it only asks the
  // loop to end.
  void stop();
  bool isThreadAlive() const;
  // True while a functor runs or waits in the queue (a stop() now would wait for it).
  bool isBusy() const;

  // Takes a functor back: a queued one is dropped, a running one is waited for until the
  // thread has let go of it. Afterwards the thread holds no reference to it.
  CancelResult cancelFunctor(const GenericFunctor* functor);

  // Test hooks: while held the thread takes no functor; queuedCount() counts the functors
  // waiting; cancelWaiters() the callers of cancelFunctor waiting for a running one.
  void setHeld(bool held);
  std::size_t queuedCount() const;
  std::size_t cancelWaiters() const;

  bool endsWhenIdle() const noexcept { return endsWhenIdle_; }

  struct State;

 protected:
  // endsWhenIdle true: the thread ends by itself once it has run its queue dry (or when it
  // got no work within a second of starting), and the object may be released at once after
  // queuing. false: it runs until stop() or the object's destruction.
  explicit WorkQueueThread(bool endsWhenIdle);

  // Queues a functor (urgent ones ahead of the ordinary ones). False, and nothing queued,
  // when the functor is null or the thread does not run.
  bool enqueue(const SmartPtr<GenericFunctor>& functor);

 private:
  std::shared_ptr<State> state_;  // shared with the thread, which never touches the object
  bool endsWhenIdle_;
};

}  // namespace uZv7m5p1i3199t0
