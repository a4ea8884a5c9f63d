#pragma once
// A framework worker thread that runs queued functors one after another: a model
// context's execution thread, or a worker started for one piece of work.
#include <functional>
#include <memory>

#include "platform/export.h"
#include "uzlib/functor.h"
#include "uzlib/threadbase.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API FunctorThread : public ThreadBase {
  UZ_DECLARE_CLASS()
 public:
  // endsWhenIdle true: a worker that nobody needs to keep. Its thread ends by itself once
  // it has run its queue dry (or when it got no work within a second of starting); the
  // object may be released at once after queuing. false: the thread runs until stop() or
  // the object's destruction (an execution thread).
  explicit FunctorThread(bool endsWhenIdle);
  ~FunctorThread() override;

  // Starts the thread and returns once its id is known; true while it runs. A thread that
  // has ended does not start again.
  bool start();
  // Drops the queued functors (they never run), lets a running one finish and, for a
  // thread that does not end by itself, joins it (not from the thread itself).
  void stop();
  bool isThreadAlive() const;

  // Queues a functor (urgent ones first). False, and nothing queued, for a null functor,
  // a thread that does not run, or when the refusal hook says so.
  bool addFunctorToQueue(const SmartPtr<GenericFunctor>& functor);

  bool endsWhenIdle() const noexcept { return endsWhenIdle_; }

  // Test hook: asked on every addFunctorToQueue (without a lock held); true refuses it.
  using RefuseHook = std::function<bool(const FunctorThread& thread, const GenericFunctor& functor)>;
  static void setRefuseHook(RefuseHook hook);

  struct State;

 private:
  std::shared_ptr<State> state_;
  bool endsWhenIdle_;
};

}  // namespace uZv7m5p1i3199t0
