#pragma once
// Mouse input in a view. Kinds: 0 left button down, 1 left up, 2 left double click, 3 right
// down, 4 right up, 5 middle down, 6 middle up, 7 move.
#include <cstdint>

#include "platform/win32types.h"
#include "yvviewevent.h"

namespace YV_1_1 {

class YV_API YVMouseEvent : public YVViewEvent {
  UZ_DECLARE_CLASS()
 public:
  enum Kind : int {
    L_BUTTON_DOWN = 0,
    L_BUTTON_UP = 1,
    L_BUTTON_DBLCLK = 2,
    R_BUTTON_DOWN = 3,
    R_BUTTON_UP = 4,
    M_BUTTON_DOWN = 5,
    M_BUTTON_UP = 6,
    MOUSE_MOVE = 7,
  };

  YVMouseEvent() noexcept;
  // An input event: the flags and the position as the viewer passes them.
  YVMouseEvent(int kind, const SmartPtr<YVView>& view, std::uint32_t flags, POINT position);
  ~YVMouseEvent() override;

  virtual std::uint32_t getFlags() const;
  virtual POINT getPosition() const;

 private:
  std::uint32_t flags_ = 0;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
};

}  // namespace YV_1_1
