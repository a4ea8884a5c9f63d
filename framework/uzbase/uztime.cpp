/*
 * Reads time through one replaceable, process-wide clock, so that current times, elapsed times and
 * time-outs all follow the same source. A Time keeps just a microsecond count; one taken before
 * setClock is compared with the new clock's values afterwards.
 */
#include "uzbase/uztime.h"

#include <atomic>
#include <chrono>

namespace uZv7m5p1i3199t0 {
namespace {

std::uint64_t steadyMicroseconds() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

constinit std::atomic<Time::Clock> g_clock{nullptr};

}  // namespace

std::uint64_t Time::nowMicroseconds() noexcept {
  const Clock clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : steadyMicroseconds();
}

void Time::setClock(Clock clock) noexcept { g_clock.store(clock, std::memory_order_release); }

Time Time::current() noexcept {
  Time t;
  t.setToCurrentTime();
  return t;
}

void Time::setToCurrentTime() noexcept { us_ = nowMicroseconds(); }

double Time::elapsedSeconds() const noexcept {
  const std::uint64_t now = nowMicroseconds();
  // The values are unsigned, so the smaller is subtracted from the larger and the sign added
  // later: a time of 5000000 with the clock at 3000000 gives -2.0, not a huge positive number.
  return now >= us_ ? static_cast<double>(now - us_) * 1e-6 : -static_cast<double>(us_ - now) * 1e-6;
}

bool Time::isTimeOut(double seconds) const noexcept { return elapsedSeconds() >= seconds; }

}  // namespace uZv7m5p1i3199t0
