/*
 * Extends a view event with key data that has getters but no setters, so listeners can read it but
 * not alter it.
 */
#pragma once
// Key input in a view. Kinds: 0 key down, 1 key up.
#include <cstdint>

#include "yvviewevent.h"

namespace YV_1_1 {

class YV_API YVKeyEvent : public YVViewEvent {
  UZ_DECLARE_CLASS()
 public:
  // YVMouseEvent uses 0 and 1 for the left button, so the kind identifies a key action only once
  // the event's class is known.
  enum Kind : int { KEY_DOWN = 0, KEY_UP = 1 };

  YVKeyEvent() noexcept;
  YVKeyEvent(int kind, const SmartPtr<YVView>& view, std::uint32_t keyCode, std::uint32_t repeatCount,
             std::uint32_t flags);
  ~YVKeyEvent() override;

  virtual std::uint32_t getKeyCode() const;
  virtual std::uint32_t getRepeatCount() const;
  virtual std::uint32_t getFlags() const;

 private:
  std::uint32_t keyCode_ = 0;
  std::uint32_t repeatCount_ = 0;
  std::uint32_t flags_ = 0;
};

}  // namespace YV_1_1
