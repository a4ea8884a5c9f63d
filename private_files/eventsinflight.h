#pragma once
// Counts the deliveries of one app host's events that are under way: queued or running
// work items and dispatches in progress on the host and on its view and workspace
// wrappers. The app manager waits for zero before it closes the app's library, so that no
// code of the app runs after its library is gone.
#include <condition_variable>
#include <memory>
#include <mutex>

namespace YV_1_1 {

// Unlike the impl classes beside it, not exported: only the library's own code counts.
class EventsInFlight {
 public:
  // Holds one count for its lifetime (none for a null counter).
  class Scope {
   public:
    Scope() noexcept = default;
    explicit Scope(std::shared_ptr<EventsInFlight> counter) : counter_(std::move(counter)) {
      if (counter_) counter_->enter();
    }
    Scope(Scope&& other) noexcept = default;
    Scope& operator=(Scope&& other) noexcept {
      if (this != &other) {
        leave();
        counter_ = std::move(other.counter_);
      }
      return *this;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { leave(); }

   private:
    void leave() noexcept {
      if (counter_) counter_->leave();
      counter_.reset();
    }
    std::shared_ptr<EventsInFlight> counter_;
  };

  void enter();
  void leave() noexcept;
  int count() const;
  // True once the count is zero; false when that did not happen within the time.
  bool waitForNone(unsigned milliseconds) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace YV_1_1
