#include "uzlib/functorthread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sync.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

// Shared by the object and its thread: the loop never touches the object, which a worker's
// owner may release while the thread still runs.
struct FunctorThread::State {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<SmartPtr<GenericFunctor>> queue;
  std::thread thread;
  DWORD threadId = 0;
  bool started = false;
  bool alive = false;
  bool stopRequested = false;
};

namespace {

// A worker that got no work at all ends after this long.
constexpr auto IdleWithoutWork = std::chrono::seconds(1);

struct Hook {
  std::mutex lock;
  FunctorThread::RefuseHook hook;
};

Hook& refuseHook() {
  static Hook* h = new Hook();  // lives as long as the process
  return *h;
}

void runLoop(const std::shared_ptr<FunctorThread::State>& s, bool endsWhenIdle) {
  std::unique_lock<std::mutex> lock(s->lock);
  s->threadId = yvplatform::GetCurrentThreadId();
  s->alive = true;
  s->changed.notify_all();
  bool ranAny = false;
  for (;;) {
    if (endsWhenIdle) {
      s->changed.wait_for(lock, IdleWithoutWork, [&] { return s->stopRequested || !s->queue.empty(); });
      if (!s->stopRequested && s->queue.empty()) break;  // nothing came
    } else {
      s->changed.wait(lock, [&] { return s->stopRequested || !s->queue.empty(); });
    }
    if (s->stopRequested) break;
    SmartPtr<GenericFunctor> functor = std::move(s->queue.front());
    s->queue.pop_front();
    lock.unlock();
    try {
      functor->call();
    } catch (...) {
      // A functor's failure ends only that functor.
    }
    functor.reset();
    ranAny = true;
    lock.lock();
    if (endsWhenIdle && ranAny && s->queue.empty()) break;
  }
  s->alive = false;
  std::deque<SmartPtr<GenericFunctor>> dropped = std::move(s->queue);
  s->queue.clear();
  s->changed.notify_all();
  lock.unlock();
  dropped.clear();  // released outside the lock
}

}  // namespace

UZ_IMPLEMENT_CLASS(FunctorThread, L"FunctorThread", ThreadBase, frameworkModule())

FunctorThread::FunctorThread(bool endsWhenIdle) : state_(std::make_shared<State>()), endsWhenIdle_(endsWhenIdle) {}

FunctorThread::~FunctorThread() {
  // A worker goes on by itself; an execution thread ends with its object.
  if (!endsWhenIdle_) stop();
}

bool FunctorThread::start() {
  std::unique_lock<std::mutex> lock(state_->lock);
  if (state_->started) return state_->alive && !state_->stopRequested;
  if (state_->stopRequested) return false;
  state_->started = true;
  try {
    state_->thread = std::thread(runLoop, state_, endsWhenIdle_);
  } catch (...) {
    return false;
  }
  if (endsWhenIdle_) state_->thread.detach();
  state_->changed.wait(lock, [&] { return state_->threadId != 0; });
  setThreadID(state_->threadId);
  return state_->alive;
}

void FunctorThread::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->stopRequested = true;
    state_->changed.notify_all();
    thread = std::move(state_->thread);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the loop ends after the functor that called us
  } else {
    thread.join();
  }
}

bool FunctorThread::isThreadAlive() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->alive && !state_->stopRequested;
}

bool FunctorThread::addFunctorToQueue(const SmartPtr<GenericFunctor>& functor) {
  if (!functor) return false;
  RefuseHook hook;
  {
    Hook& h = refuseHook();
    std::lock_guard<std::mutex> lock(h.lock);
    hook = h.hook;
  }
  if (hook && hook(*this, *functor)) return false;
  std::lock_guard<std::mutex> lock(state_->lock);
  if (!state_->alive || state_->stopRequested) return false;
  if (functor->isUrgent()) {
    state_->queue.push_front(functor);
  } else {
    state_->queue.push_back(functor);
  }
  state_->changed.notify_all();
  return true;
}

void FunctorThread::setRefuseHook(RefuseHook hook) {
  RefuseHook old;
  Hook& h = refuseHook();
  {
    std::lock_guard<std::mutex> lock(h.lock);
    old = std::exchange(h.hook, std::move(hook));
  }
}

}  // namespace uZv7m5p1i3199t0
