#pragma once
// The host application's UI queue: work items that must run on the UI thread.
#include <cstdint>

#include "platform/export.h"
#include "uzlib/functor.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/modelcontext.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {


class UZ_API DelayedAppInterfaceOperations : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // The queue is run by uiThread, the thread that counts as the UI thread. A running UI
  // thread also dispatches the messages posted to its windows (PostMessageW): each post
  // queues a work item that dispatches them.
  explicit DelayedAppInterfaceOperations(SmartPtr<MainLoopThread> uiThread);
  ~DelayedAppInterfaceOperations() override;

  // Runs the functor on the UI thread. Asked from the UI thread itself, it runs at once,
  // inline. Otherwise it is queued; with wait true the call returns only after the UI
  // thread has run it and let go of it (or dropped it unrun because the thread stopped).
  // True when the functor ran (wait true or inline) or was queued (wait false); false
  // when the UI thread does not run or the functor it waited for failed (threw). The context is the model context the work is for;
  // the stand-in does not use it.
  virtual bool delayOperation(const SmartPtr<GenericFunctor>& functor, bool wait, const SmartPtr<ModelContext>& context);

  const SmartPtr<MainLoopThread>& uiThread() const noexcept { return uiThread_; }
  // True on the thread that runs the queue.
  bool isUiThread() const;

 private:
  SmartPtr<MainLoopThread> uiThread_;
  DWORD messageThread_ = 0;  // the thread whose posted messages this queue dispatches
  std::uint64_t wakerCookie_ = 0;
};

}  // namespace uZv7m5p1i3199t0
