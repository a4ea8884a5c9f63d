/*
 * Runs queued functors one at a time on a thread of its own. The object and runLoop meet only in a
 * shared State whose fields are guarded by one mutex, and one condition variable announces every
 * change the two sides wait for. start() has to succeed before enqueue() accepts anything; the
 * loop then takes functors from the front until a stop request or, for a thread that ends when
 * idle, an empty queue. The loop owns a share of the State, so it can outlive the object.
 */
#include "uzlib/workqueuethread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sync.h"

namespace uZv7m5p1i3199t0 {

struct WorkQueueThread::State {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<SmartPtr<GenericFunctor>> queue;
  // Kept for comparing identity only: the loop drops its reference before clearing this, so it
  // must not be dereferenced.
  const GenericFunctor* running = nullptr;
  std::thread thread;
  DWORD threadId = 0;
  bool started = false;
  bool alive = false;
  bool stopRequested = false;
  bool held = false;
  std::size_t cancelWaiters = 0;
};

namespace {

// A thread that ends when idle and got no work at all ends after this long.
constexpr auto IdleWithoutWork = std::chrono::seconds(1);

void runLoop(const std::shared_ptr<WorkQueueThread::State>& s, bool endsWhenIdle) {
  std::unique_lock<std::mutex> lock(s->lock);
  s->threadId = yvplatform::GetCurrentThreadId();
  s->alive = true;
  s->changed.notify_all();
  bool ranAny = false;
  // A stop request counts even while held, so a held thread can still be stopped.
  auto ready = [&] { return s->stopRequested || (!s->held && !s->queue.empty()); };
  for (;;) {
    if (endsWhenIdle) {
      s->changed.wait_for(lock, IdleWithoutWork, ready);
      if (!ready()) break;  // nothing came
    } else {
      s->changed.wait(lock, ready);
    }
    if (s->stopRequested) break;
    SmartPtr<GenericFunctor> functor = std::move(s->queue.front());
    s->queue.pop_front();
    s->running = functor.get();
    // Functors run unlocked, so one may itself call enqueue(), stop() or cancelFunctor() without
    // deadlocking on the mutex.
    lock.unlock();
    try {
      functor->call();
    } catch (...) {
      // A functor's failure ends only that functor.
    }
    functor.reset();  // let go before cancelFunctor may report it done
    ranAny = true;
    lock.lock();
    s->running = nullptr;
    s->changed.notify_all();
    // The lock stays held from this test until alive is false, so enqueue() cannot slip a functor
    // into a queue that nobody will serve.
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

WorkQueueThread::WorkQueueThread(bool endsWhenIdle) : state_(std::make_shared<State>()), endsWhenIdle_(endsWhenIdle) {}

WorkQueueThread::~WorkQueueThread() {
  // A thread that ends when idle goes on by itself; the others end with their object.
  if (!endsWhenIdle_) stop();
}

bool WorkQueueThread::start() {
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
  // Waits on the id, not on alive: the id is never reset, so the wait ends even if the loop has
  // already finished.
  state_->changed.wait(lock, [&] { return state_->threadId != 0; });
  setThreadID(state_->threadId);
  return state_->alive;
}

void WorkQueueThread::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->stopRequested = true;
    state_->changed.notify_all();
    // Moving the handle out lets just one caller join; a later stop() finds nothing joinable and
    // returns at once.
    thread = std::move(state_->thread);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the loop ends after the functor that called us
  } else {
    // Joined without the lock, which the loop needs in order to finish.
    thread.join();
  }
}

bool WorkQueueThread::isThreadAlive() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->alive && !state_->stopRequested;
}

bool WorkQueueThread::enqueue(const SmartPtr<GenericFunctor>& functor) {
  if (!functor) return false;
  std::lock_guard<std::mutex> lock(state_->lock);
  if (!state_->alive || state_->stopRequested) return false;
  if (functor->isUrgent()) {
    // Urgent functors run last in, first out: with X queued, adding urgent A and then urgent B
    // gives B, A, X.
    state_->queue.push_front(functor);
  } else {
    state_->queue.push_back(functor);
  }
  state_->changed.notify_all();
  return true;
}

WorkQueueThread::CancelResult WorkQueueThread::cancelFunctor(const GenericFunctor* functor) {
  if (!functor) return CancelResult::NotQueued;
  SmartPtr<GenericFunctor> taken;
  std::unique_lock<std::mutex> lock(state_->lock);
  for (auto it = state_->queue.begin(); it != state_->queue.end(); ++it) {
    if (it->get() == functor) {
      taken = std::move(*it);
      state_->queue.erase(it);
      lock.unlock();
      taken.reset();  // released outside the lock
      return CancelResult::Dropped;
    }
  }
  if (state_->running != functor) return CancelResult::NotQueued;
  // Waiting here would never end, because running is cleared only after the functor that is making
  // this call returns.
  if (state_->threadId == yvplatform::GetCurrentThreadId()) return CancelResult::RunningOnCaller;
  ++state_->cancelWaiters;
  state_->changed.wait(lock, [&] { return state_->running != functor; });
  --state_->cancelWaiters;
  return CancelResult::WaitedForRun;
}

void WorkQueueThread::setHeld(bool held) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->held = held;
  state_->changed.notify_all();
}

bool WorkQueueThread::isBusy() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->running != nullptr || !state_->queue.empty();
}

std::size_t WorkQueueThread::queuedCount() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->queue.size();
}

std::size_t WorkQueueThread::cancelWaiters() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->cancelWaiters;
}

}  // namespace uZv7m5p1i3199t0
