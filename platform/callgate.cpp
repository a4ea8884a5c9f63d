#include "platform/callgate.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/sync.h"

namespace yvplatform {

CallGate::Pass& CallGate::Pass::operator=(Pass&& other) noexcept {
  if (this != &other) {
    leave();
    gate_ = std::exchange(other.gate_, nullptr);
    thread_ = other.thread_;
  }
  return *this;
}

void CallGate::Pass::leave() noexcept {
  if (CallGate* gate = std::exchange(gate_, nullptr)) gate->release(thread_);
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
  std::lock_guard<std::mutex> lock(lock_);
  auto it = std::find(calls_.begin(), calls_.end(), thread);
  if (it != calls_.end()) calls_.erase(it);
  left_.notify_all();
}

void CallGate::close() {
  std::lock_guard<std::mutex> lock(lock_);
  closed_ = true;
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

}  // namespace yvplatform
