#pragma once
// The implementation behind every event source: the listener set, ordered by address, and
// the critical section that guards it (and the own state of derived implementations).
#include <memory>
#include <set>

#include "platform/callgate.h"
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
  // ascending address order, until one consumes the event; nothing while the app's gate
  // is closed. A listener that throws is logged and counts as not having consumed it.
  virtual void dispatchEvent(const SmartPtr<YVEvent>& event);

  // Takes every listener out of the set; the caller releases them after the call, outside
  // any lock.
  ListenerSet takeListeners();
  std::size_t listenerCount() const;

  // The call gate of the app whose host this dispatcher belongs to (null: none); every
  // dispatch holds a pass of it while it runs.
  void setCallGate(std::shared_ptr<yvplatform::CallGate> gate);
  std::shared_ptr<yvplatform::CallGate> getCallGate() const;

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
  std::shared_ptr<yvplatform::CallGate> gate_;
};

}  // namespace YV_1_1
