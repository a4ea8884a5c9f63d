#pragma once
// Base of every API event source: apps register listeners on it and receive its events.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvevent.h"
#include "yveventlistener.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_API YVEventDispatcher : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  class YVEventDispatcherImpl;

  explicit YVEventDispatcher(const SmartPtr<YVEventDispatcherImpl>& impl);
  YVEventDispatcher(const YVEventDispatcher&) = delete;
  YVEventDispatcher& operator=(const YVEventDispatcher&) = delete;
  ~YVEventDispatcher() override;

  // Binds the implementation to this object; whoever creates a dispatcher calls it once.
  virtual void init();

  // Listeners are called in ascending order of their addresses until one consumes the
  // event. Adding one twice keeps one entry; changes made while an event is being
  // delivered take effect from the next event on.
  void addEventListener(const SmartPtr<YVEventListener>& listener);
  void removeEventListener(const SmartPtr<YVEventListener>& listener);
  void dispatchEvent(const SmartPtr<YVEvent>& event) const;

 private:
  SmartPtr<YVEventDispatcherImpl> dispatcherImpl_;
};

}  // namespace YV_1_1
