#pragma once
// Points in time and time-outs measured on a monotonic clock. Tests replace the clock to
// drive waits without waiting.
#include <cstdint>

#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace uZv7m5p1i3199t0 {

class UZ_API Time {
 public:
  // Microseconds on a monotonic clock.
  using Clock = std::uint64_t (*)();

  // The clock's zero; setToCurrentTime() starts a measurement.
  constexpr Time() noexcept = default;

  static Time current() noexcept;
  void setToCurrentTime() noexcept;

  // Seconds from this time to now (negative when this time lies ahead).
  double elapsedSeconds() const noexcept;
  // True once at least `seconds` have passed since this time.
  bool isTimeOut(double seconds) const noexcept;

  // Replaces the clock for the whole process; null restores the steady clock.
  static void setClock(Clock clock) noexcept;
  static std::uint64_t nowMicroseconds() noexcept;

 private:
  std::uint64_t us_ = 0;
};

}  // namespace uZv7m5p1i3199t0
