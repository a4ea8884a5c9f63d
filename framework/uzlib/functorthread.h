#pragma once
// A framework worker thread that runs queued functors one after another: a model
// context's execution thread, or a worker started for one piece of work.
#include <functional>

#include "platform/export.h"
#include "uzlib/workqueuethread.h"

namespace uZv7m5p1i3199t0 {

class UZ_API FunctorThread : public WorkQueueThread {
  UZ_DECLARE_CLASS()
 public:
  // endsWhenIdle true: a worker that nobody needs to keep. Its thread ends by itself once
  // it has run its queue dry (or when it got no work within a second of starting); the
  // object may be released at once after queuing. false: the thread runs until stop() or
  // the object's destruction (an execution thread).
  explicit FunctorThread(bool endsWhenIdle);
  ~FunctorThread() override;

  // Queues a functor (urgent ones first). False, and nothing queued, for a null functor,
  // a thread that does not run, or when the refusal hook says so.
  bool addFunctorToQueue(const SmartPtr<GenericFunctor>& functor);

  // Test hook: asked on every addFunctorToQueue (without a lock held); true refuses it.
  using RefuseHook = std::function<bool(const FunctorThread& thread, const GenericFunctor& functor)>;
  static void setRefuseHook(RefuseHook hook);
};

}  // namespace uZv7m5p1i3199t0
