#include "uzlib/delayedoperations.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/sync.h"
#include "platform/window.h"
#include "uzlib/modelcontext.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

struct Completion {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool ran = false;
};

// Carries the caller's functor to the UI thread. Its destructor reports completion, so the
// waiting caller wakes only after the UI thread has let go of the functor, also when the
// thread drops it unrun.
class WaitedFunctor final : public GenericFunctor {
 public:
  WaitedFunctor(SmartPtr<GenericFunctor> work, std::shared_ptr<Completion> completion)
      : GenericFunctor(work->isUrgent()), work_(std::move(work)), completion_(std::move(completion)) {}
  ~WaitedFunctor() override {
    work_.reset();
    std::lock_guard<std::mutex> lock(completion_->lock);
    completion_->finished = true;
    completion_->done.notify_all();
  }
  void call() override {
    work_->call();
    std::lock_guard<std::mutex> lock(completion_->lock);
    completion_->ran = true;
  }

 private:
  SmartPtr<GenericFunctor> work_;
  std::shared_ptr<Completion> completion_;
};

// Dispatches the messages waiting for the UI thread's windows.
class DispatchMessagesFunctor final : public GenericFunctor {
 public:
  void call() override { yvplatform::dispatchPostedMessages(); }
};

}  // namespace

UZ_IMPLEMENT_CLASS(DelayedAppInterfaceOperations, L"DelayedAppInterfaceOperations", BaseNode, frameworkModule())

DelayedAppInterfaceOperations::DelayedAppInterfaceOperations(SmartPtr<MainLoopThread> uiThread)
    : uiThread_(std::move(uiThread)) {
  if (!uiThread_ || uiThread_->getThreadID() == 0) return;
  messageThread_ = uiThread_->getThreadID();
  SmartPtr<MainLoopThread> thread = uiThread_;
  wakerCookie_ = yvplatform::setPostedMessageWaker(
      messageThread_, [thread] { thread->addFunctor(SmartPtr<GenericFunctor>(new DispatchMessagesFunctor)); });
}

DelayedAppInterfaceOperations::~DelayedAppInterfaceOperations() {
  if (messageThread_ != 0) yvplatform::removePostedMessageWaker(messageThread_, wakerCookie_);
}

bool DelayedAppInterfaceOperations::isUiThread() const {
  return uiThread_ && uiThread_->getThreadID() != 0 && uiThread_->getThreadID() == yvplatform::GetCurrentThreadId();
}

bool DelayedAppInterfaceOperations::delayOperation(const SmartPtr<GenericFunctor>& functor, bool wait,
                                                   const SmartPtr<ModelContext>& /*context*/) {
  if (!functor || !uiThread_) return false;
  if (isUiThread()) {
    // Queuing it would wait on ourselves. As on the queue, a failing functor ends only
    // itself.
    try {
      functor->call();
    } catch (...) {
      return false;
    }
    return true;
  }
  if (!wait) return uiThread_->addFunctor(functor);

  auto completion = std::make_shared<Completion>();
  {
    SmartPtr<GenericFunctor> carrier(new WaitedFunctor(functor, completion));
    if (!uiThread_->addFunctor(carrier)) return false;  // the carrier dies here, unrun
  }
  std::unique_lock<std::mutex> lock(completion->lock);
  completion->done.wait(lock, [&] { return completion->finished; });
  return completion->ran;
}

}  // namespace uZv7m5p1i3199t0
