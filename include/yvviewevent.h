#pragma once
// An event of a view. Kinds: 0 view opened, 1 view closed, 2 active view changed.
#include "yvevent.h"

namespace YV_1_1 {

class YVView;

class YV_API YVViewEvent : public YVEvent {
  UZ_DECLARE_CLASS()
 public:
  enum Kind : int { VIEW_OPENED = 0, VIEW_CLOSED = 1, ACTIVE_VIEW_CHANGED = 2 };

  YVViewEvent() noexcept;
  YVViewEvent(int kind, const SmartPtr<YVView>& view);
  ~YVViewEvent() override;

  // The view the event is about (null when it has none).
  virtual SmartPtr<YVView> getView() const;

 private:
  SmartPtr<YVView> view_;
};

}  // namespace YV_1_1
