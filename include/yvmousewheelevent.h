#pragma once
// The mouse wheel turned in a view (kind 0).
#include <cstdint>

#include "yvmouseevent.h"

namespace YV_1_1 {

class YV_API YVMouseWheelEvent : public YVMouseEvent {
  UZ_DECLARE_CLASS()
 public:
  YVMouseWheelEvent() noexcept;
  YVMouseWheelEvent(int kind, const SmartPtr<YVView>& view, std::uint32_t flags, POINT position, std::int16_t delta);
  ~YVMouseWheelEvent() override;

  // The wheel rotation as the viewer passes it.
  virtual std::int16_t getDelta() const;

 private:
  std::int16_t delta_ = 0;
};

}  // namespace YV_1_1
