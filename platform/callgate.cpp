/*
 * Counts calls in progress as a list of thread ids, so that an owner can refuse new ones and wait
 * for the rest. A pass adds one entry through admit() and takes it out through release(); rebind()
 * changes the entry's thread while detached work runs. One mutex guards the calls, the closed
 * flag, the watches and the waiting actions, and callbacks run after it is released. An owner
 * calls close() before drain(), because drain() by itself does not stop new calls.
 */
#include "platform/callgate.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/sync.h"

namespace yvplatform {

CallGate::Pass& CallGate::Pass::operator=(Pass&& other) noexcept {
  if (this != &other) {
    // The pass held so far leaves first; otherwise its entry would stay in calls_ and hold up a
    // drain on another thread.
    leave();
    gate_ = std::exchange(other.gate_, nullptr);
    thread_ = other.thread_;
  }
  return *this;
}

void CallGate::Pass::leave() noexcept {
  if (CallGate* gate = std::exchange(gate_, nullptr)) gate->release(thread_);
}

void CallGate::Pass::rebind(DWORD thread) noexcept {
  if (gate_ == nullptr || thread == thread_) return;
  gate_->rebind(thread_, thread);
  thread_ = thread;
}

CallGate::RunningHere::RunningHere(Pass& pass) noexcept : pass_(pass), before_(pass.thread_) {
  pass_.rebind(GetCurrentThreadId());
}

CallGate::RunningHere::~RunningHere() { pass_.rebind(before_); }

CallGate::Watch& CallGate::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    end();
    gate_ = std::exchange(other.gate_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void CallGate::Watch::end() noexcept {
  if (CallGate* gate = std::exchange(gate_, nullptr)) gate->unwatch(id_);
}

CallGate::Pass CallGate::enter() { return admit(GetCurrentThreadId()); }

CallGate::Pass CallGate::enterDetached() { return admit(0); }

CallGate::Pass CallGate::admit(DWORD thread) {
  std::lock_guard<std::mutex> lock(lock_);
  if (closed_) return Pass();
  calls_.push_back(thread);
  return Pass(this, thread);
}

void CallGate::release(DWORD thread) noexcept {
  // Filled under the lock and run after it, so an action may use the gate again without locking
  // lock_ twice.
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Entries with the same thread id are interchangeable: with 7, 7, 0 in the list, release(7)
    // takes out one 7 and leaves 7, 0.
    auto it = std::find(calls_.begin(), calls_.end(), thread);
    if (it != calls_.end()) calls_.erase(it);
    if (calls_.empty()) due.swap(whenEmpty_);
    left_.notify_all();
  }
  for (auto& action : due) action();
}

void CallGate::rebind(DWORD from, DWORD to) noexcept {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = std::find(calls_.begin(), calls_.end(), from);
  if (it != calls_.end()) *it = to;
  left_.notify_all();  // a drain on another thread may be waiting for exactly this pass
}

void CallGate::close() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> watches;
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
    // A copy, because a wake may end its own watch, which locks lock_ and erases from watches_.
    watches = watches_;
  }
  for (auto& [id, wake] : watches) wake();
}

void CallGate::reopen() {
  std::lock_guard<std::mutex> lock(lock_);
  closed_ = false;
}

bool CallGate::isClosed() const {
  std::lock_guard<std::mutex> lock(lock_);
  return closed_;
}

namespace {
constinit std::atomic<int> g_drainsWaiting{0};
}  // namespace

bool CallGate::drain(DWORD milliseconds) const {
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(lock_);
  g_drainsWaiting.fetch_add(1);
  // With calls 7 and 0, a drain on thread 7 waits until the 0 is released or rebound to 7; an
  // empty list passes at once.
  const bool drained = left_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    return std::all_of(calls_.begin(), calls_.end(), [&](DWORD t) { return t == self; });
  });
  g_drainsWaiting.fetch_sub(1);
  return drained;
}

int CallGate::drainsWaiting() noexcept { return g_drainsWaiting.load(); }

int CallGate::inProgress() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int>(calls_.size());
}

void CallGate::whenEmpty(std::function<void()> action) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!calls_.empty()) {
      whenEmpty_.push_back(std::move(action));
      return;
    }
  }
  action();
}

CallGate::Watch CallGate::watchClose(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(lock_);
  if (closed_) return Watch();
  // Ids count up and are not reused, so ending an old watch cannot remove a newer one.
  const std::uint64_t id = nextWatch_++;
  watches_.emplace_back(id, std::move(wake));
  return Watch(this, id);
}

int CallGate::watching() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int>(watches_.size());
}

void CallGate::unwatch(std::uint64_t id) noexcept {
  std::lock_guard<std::mutex> lock(lock_);
  std::erase_if(watches_, [id](const auto& w) { return w.first == id; });
}

}  // namespace yvplatform
