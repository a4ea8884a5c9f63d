#pragma once
// Delivery of events to other threads: the work item that carries one event and the
// hand-off that decides where it runs (the current model context's execution thread, a new
// worker thread, or at once on the calling thread).
#include <memory>

#include "platform/callgate.h"
#include "platform/export.h"
#include "private_files/yveventdispatcherimpl.h"
#include "uzlib/functor.h"
#include "yvevent.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

// Dispatches its event on the first dispatcher, then on the second (when there is one). It
// holds a detached pass of the first dispatcher's app gate from its creation until it is
// gone, so that the event and the dispatchers are released before the pass leaves (members
// go in reverse order: the event, the second, the first, the pass, then the gate). While
// the item runs, its pass counts as a call of the thread that runs it.
// Not exported: nothing outside the library makes one.
class DispatchEventFunctor final : public uZ::GenericFunctor {
 public:
  DispatchEventFunctor(const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& first,
                       const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& second,
                       const SmartPtr<YVEvent>& event);
  ~DispatchEventFunctor() override;

  void call() override;
  // False when the first dispatcher's app gate was closed at its creation: it must not be
  // handed off then (nothing would wait for it).
  bool admitted() const noexcept { return !gate_ || pass_; }

 private:
  std::shared_ptr<yvplatform::CallGate> gate_;  // declared first: released last
  yvplatform::CallGate::Pass pass_;
  SmartPtr<YVEventDispatcher::YVEventDispatcherImpl> first_;
  SmartPtr<YVEventDispatcher::YVEventDispatcherImpl> second_;
  SmartPtr<YVEvent> event_;
};

// Delivers an event through its work item. Asynchronous when a model context is current, a
// shared try of its model lock succeeds and its state is at least 2: to the context's
// execution thread ("Adding Functor %x to thread queue.") or, without one, to a new worker
// thread ("Spawning Functor %x to new thread."), logged with the source file and line.
// Otherwise, and whenever the hand-off cannot be made (no current context any more, the
// queue refuses the item, the worker does not start), the item runs at once on the calling
// thread, and nothing is logged.
YV_TEST_API void handOffEvent(const SmartPtr<uZ::GenericFunctor>& delivery, const char* sourceFile, int line);

// Delivers one event to its dispatchers through a new DispatchEventFunctor and handOffEvent;
// nothing while the first dispatcher's app gate is closed.
void deliverEvent(const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& first,
                  const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& second, const SmartPtr<YVEvent>& event,
                  const char* sourceFile, int line);

// Writes a hand-off log line at the info level: the format's %x is the low 32 bits of the
// functor's address in lower-case hexadecimal.
void logFunctorHandOff(const wchar_t* format, const void* functor, const char* sourceFile, int line);

}  // namespace YV_1_1
