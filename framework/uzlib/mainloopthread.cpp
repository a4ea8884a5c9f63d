#include "uzlib/mainloopthread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sync.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

// Shared by the object and its thread, so the loop never touches a destroyed object.
struct MainLoopThread::State {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<SmartPtr<GenericFunctor>> queue;
  const GenericFunctor* running = nullptr;
  std::thread thread;
  DWORD threadId = 0;
  bool started = false;
  bool alive = false;
  bool stopRequested = false;
  bool held = false;
};

namespace {

void runLoop(const std::shared_ptr<MainLoopThread::State>& s) {
  std::unique_lock<std::mutex> lock(s->lock);
  s->threadId = yvplatform::GetCurrentThreadId();
  s->alive = true;
  s->changed.notify_all();
  for (;;) {
    s->changed.wait(lock, [&] { return s->stopRequested || (!s->held && !s->queue.empty()); });
    if (s->stopRequested) break;
    SmartPtr<GenericFunctor> functor = std::move(s->queue.front());
    s->queue.pop_front();
    s->running = functor.get();
    lock.unlock();
    try {
      functor->call();
    } catch (...) {
      // A functor's failure ends only that functor.
    }
    functor.reset();  // let go before cancelFunctor may report it done
    lock.lock();
    s->running = nullptr;
    s->changed.notify_all();
  }
  s->alive = false;
  std::deque<SmartPtr<GenericFunctor>> dropped = std::move(s->queue);
  s->queue.clear();
  s->changed.notify_all();
  lock.unlock();
  dropped.clear();  // released outside the lock
}

}  // namespace

UZ_IMPLEMENT_CLASS(MainLoopThread, L"MainLoopThread", ThreadBase, frameworkModule())

MainLoopThread::MainLoopThread() : state_(std::make_shared<State>()) {}

MainLoopThread::~MainLoopThread() { stop(); }

bool MainLoopThread::start() {
  std::unique_lock<std::mutex> lock(state_->lock);
  if (state_->started) return state_->alive && !state_->stopRequested;
  if (state_->stopRequested) return false;
  state_->started = true;
  try {
    state_->thread = std::thread(runLoop, state_);
  } catch (...) {
    return false;
  }
  state_->changed.wait(lock, [&] { return state_->threadId != 0; });
  setThreadID(state_->threadId);
  return true;
}

void MainLoopThread::stop() {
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

bool MainLoopThread::isThreadAlive() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->alive && !state_->stopRequested;
}

bool MainLoopThread::addFunctor(const SmartPtr<GenericFunctor>& functor) {
  if (!functor) return false;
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

MainLoopThread::CancelResult MainLoopThread::cancelFunctor(const GenericFunctor* functor) {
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
  if (state_->threadId == yvplatform::GetCurrentThreadId()) return CancelResult::RunningOnCaller;
  state_->changed.wait(lock, [&] { return state_->running != functor; });
  return CancelResult::WaitedForRun;
}

void MainLoopThread::setHeld(bool held) {
  std::lock_guard<std::mutex> lock(state_->lock);
  state_->held = held;
  state_->changed.notify_all();
}

std::size_t MainLoopThread::queuedCount() const {
  std::lock_guard<std::mutex> lock(state_->lock);
  return state_->queue.size();
}

}  // namespace uZv7m5p1i3199t0
