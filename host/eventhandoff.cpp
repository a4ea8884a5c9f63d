#include "eventhandoff.h"

#include <cstdint>

#include "core/module_globals.h"
#include "uzlib/allocmain.h"
#include "uzlib/functorthread.h"
#include "uzlib/models.h"

namespace YV_1_1 {

DispatchEventFunctor::DispatchEventFunctor(const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& first,
                                           const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& second,
                                           const SmartPtr<YVEvent>& event)
    : GenericFunctor(/*urgent=*/false),
      gate_(first ? first->getCallGate() : nullptr),
      pass_(gate_ ? gate_->enterDetached() : yvplatform::CallGate::Pass()),
      first_(first),
      second_(second),
      event_(event) {}

DispatchEventFunctor::~DispatchEventFunctor() = default;

void DispatchEventFunctor::call() {
  // The item runs here: a listener that deactivates its own app from it waits for the
  // other threads' calls, not for this one.
  yvplatform::CallGate::RunningHere here(pass_);
  if (first_) first_->dispatchEvent(event_);
  if (second_) second_->dispatchEvent(event_);
}

void deliverEvent(const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& first,
                  const SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>& second, const SmartPtr<YVEvent>& event,
                  const char* sourceFile, int line) {
  SmartPtr<DispatchEventFunctor> delivery(new DispatchEventFunctor(first, second, event));
  if (!delivery->admitted()) return;  // the app is going away: its drain would not cover it
  handOffEvent(SmartPtr<uZ::GenericFunctor>(delivery.get()), sourceFile, line);
}

void logFunctorHandOff(const wchar_t* format, const void* functor, const char* sourceFile, int line) {
  const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(functor));
  String text;
  text.printf_apply(format, static_cast<unsigned>(low));
  theModels()->appendLogMsgExt(text, uZ::Models::kLogLevelInfo, sourceFile, line, nullptr);
}

void handOffEvent(const SmartPtr<uZ::GenericFunctor>& delivery, const char* sourceFile, int line) {
  if (!delivery) return;
  uZ::Models* models = theModels();

  bool async = false;
  if (SmartPtr<uZ::ModelContext> context = models->context(uZ::Models::CurrentContext)) {
    uZ::AllocMain probe(/*write=*/false, context, uZ::AllocMain::Wait::Try);
    async = probe.isLocked() && context->getState() >= uZ::ModelContext::StateOpen;
  }  // the probe is released here, whatever it found
  if (!async) {
    delivery->call();
    return;
  }

  // The context may be gone since the test: then the event is delivered here and now.
  SmartPtr<uZ::ModelContext> context = models->context(uZ::Models::CurrentContext);
  if (!context) {
    delivery->call();
    return;
  }

  if (SmartPtr<uZ::FunctorThread> thread = context->getExecutionThread()) {
    if (thread->addFunctorToQueue(delivery)) {
      logFunctorHandOff(L"Adding Functor %x to thread queue.", delivery.get(), sourceFile, line);
    } else {
      delivery->call();
    }
    return;
  }

  bool queued = false;
  {
    uZ::AllocMain guard(/*write=*/true, context);
    SmartPtr<uZ::FunctorThread> worker(new uZ::FunctorThread(/*endsWhenIdle=*/true));
    queued = worker->start() && worker->addFunctorToQueue(delivery);
    if (queued) logFunctorHandOff(L"Spawning Functor %x to new thread.", delivery.get(), sourceFile, line);
    worker.reset();
  }  // the model lock is released before a refused item runs here
  if (!queued) delivery->call();
}

}  // namespace YV_1_1
