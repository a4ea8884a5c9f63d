#pragma once
// A value that any thread may read and replace. Readers get a copy; a replaced value is
// released after the lock is left, because its destructor may call out (a hook, or the
// last reference to an object).
#include <mutex>
#include <utility>

namespace uZv7m5p1i3199t0 {

template <class T>
class LockedValue {
 public:
  LockedValue() = default;
  explicit LockedValue(T value) : value_(std::move(value)) {}
  LockedValue(const LockedValue&) = delete;
  LockedValue& operator=(const LockedValue&) = delete;

  T get() const {
    std::lock_guard<std::mutex> lock(lock_);
    return value_;
  }
  // Answers the value it replaced.
  T exchange(T value) {
    std::lock_guard<std::mutex> lock(lock_);
    return std::exchange(value_, std::move(value));
  }
  void set(T value) { exchange(std::move(value)); }  // the old value dies here, unlocked

 private:
  mutable std::mutex lock_;
  T value_{};
};

}  // namespace uZv7m5p1i3199t0
