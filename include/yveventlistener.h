#pragma once
// Base of the listeners that apps register on event dispatchers.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvevent.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_API YVEventListener : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  YVEventListener() noexcept = default;
  ~YVEventListener() override;

  // Called for every event of the dispatchers the listener is registered on; a listener
  // calls the event's setConsumed() to stop the delivery to further listeners.
  virtual void handleEvent(const SmartPtr<YVEvent>& event) = 0;
};

}  // namespace YV_1_1
