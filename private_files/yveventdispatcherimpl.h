#pragma once
// The implementation behind every event source: the listener set, ordered by address, and
// the critical section that guards it (and the own state of derived implementations).
#include <memory>
#include <set>

#include "eventsinflight.h"
#include "platform/export.h"
#include "platform/sync.h"
#include "yveventdispatcher.h"

namespace YV_1_1 {

class YV_TEST_API YVEventDispatcher::YVEventDispatcherImpl : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  using ListenerSet = std::set<SmartPtr<YVEventListener>, SmartPtrAddressLess>;

  YVEventDispatcherImpl();
  YVEventDispatcherImpl(const YVEventDispatcherImpl&) = delete;
  YVEventDispatcherImpl& operator=(const YVEventDispatcherImpl&) = delete;
  ~YVEventDispatcherImpl() override;

  virtual void init(YVEventDispatcher* dispatcher);
  virtual void addEventListener(const SmartPtr<YVEventListener>& listener);
  virtual void removeEventListener(const SmartPtr<YVEventListener>& listener);
  // Copies the listener set under the lock and calls the listeners outside it, in
  // ascending address order, until one consumes the event.
  virtual void dispatchEvent(const SmartPtr<YVEvent>& event);

  // Takes every listener out of the set; the caller releases them after the call, outside
  // any lock.
  ListenerSet takeListeners();
  std::size_t listenerCount() const;

  // The counter of the app host this dispatcher belongs to (null: none); every dispatch
  // holds a count while it runs.
  void setEventsInFlight(std::shared_ptr<EventsInFlight> counter);
  std::shared_ptr<EventsInFlight> getEventsInFlight() const;

 protected:
  // The dispatcher's critical section with its nesting counter; derived classes use it
  // for their own state.
  class Locked {
   public:
    explicit Locked(const YVEventDispatcherImpl& impl) : guard_(impl.lock_, impl.nesting_) {}

   private:
    yvplatform::ScopedCriticalSection guard_;
  };

 private:
  ListenerSet listeners_;
  mutable yvplatform::CriticalSection lock_{4000};
  mutable int nesting_ = 0;
  std::shared_ptr<EventsInFlight> inFlight_;
};

}  // namespace YV_1_1
