/*
 * Keeps a count behind a mutex and lets threads wait, up to a time limit, for it to reach zero.
 */
#include "eventsinflight.h"

#include <chrono>

namespace YV_1_1 {

void EventsInFlight::enter() {
  std::lock_guard<std::mutex> lock(lock_);
  ++count_;
}

void EventsInFlight::leave() noexcept {
  std::lock_guard<std::mutex> lock(lock_);
  // An unmatched leave changes nothing; only the step from 1 to 0 wakes the waiters.
  if (count_ > 0 && --count_ == 0) changed_.notify_all();
}

int EventsInFlight::count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return count_;
}

bool EventsInFlight::waitForNone(unsigned milliseconds) const {
  std::unique_lock<std::mutex> lock(lock_);
  // False when the time runs out first.
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return count_ == 0; });
}

}  // namespace YV_1_1
