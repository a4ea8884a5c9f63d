#pragma once
// A listener on a view that sorts the view's events into one handler per kind. Only events
// of exactly the four view-event classes reach a handler (not of classes derived from
// them); of the plain view events only "view closed" does.
#include "yveventlistener.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"
#include "yvviewevent.h"

namespace YV_1_1 {

class YV_API YVViewEventListener : public YVEventListener {
  UZ_DECLARE_CLASS()
 public:
  YVViewEventListener() noexcept = default;
  ~YVViewEventListener() override;

  void handleEvent(const SmartPtr<YVEvent>& event) override;

  virtual void onViewDestroyed(const SmartPtr<YVViewEvent>& event);
  virtual void onLButtonDown(const SmartPtr<YVMouseEvent>& event);
  virtual void onLButtonUp(const SmartPtr<YVMouseEvent>& event);
  virtual void onLButtonDblClk(const SmartPtr<YVMouseEvent>& event);
  virtual void onRButtonDown(const SmartPtr<YVMouseEvent>& event);
  virtual void onRButtonUp(const SmartPtr<YVMouseEvent>& event);
  virtual void onMButtonDown(const SmartPtr<YVMouseEvent>& event);
  virtual void onMButtonUp(const SmartPtr<YVMouseEvent>& event);
  virtual void onMouseMove(const SmartPtr<YVMouseEvent>& event);
  virtual void onMouseWheel(const SmartPtr<YVMouseWheelEvent>& event);
  virtual void onKeyDown(const SmartPtr<YVKeyEvent>& event);
  virtual void onKeyUp(const SmartPtr<YVKeyEvent>& event);
};

}  // namespace YV_1_1
