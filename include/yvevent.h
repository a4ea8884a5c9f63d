#pragma once
// Base of the events that apps receive: a kind, an input flag and a consumed flag.
#include <cstdint>

#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_API YVEvent : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // Kind 0, neither an input event nor consumed.
  YVEvent() noexcept;
  ~YVEvent() override;

  int getKind() const noexcept { return kind_; }
  bool isInputEvent() const noexcept { return input_ != 0; }
  bool isConsumed() const noexcept { return consumed_ != 0; }
  // A listener marks the event consumed to stop its delivery to further listeners.
  void setConsumed(bool consumed = true) noexcept { consumed_ = consumed ? 1 : 0; }

  // For producers.
  void setKind(int kind) noexcept { kind_ = kind; }
  void setInputEvent(bool input) noexcept { input_ = input ? 1 : 0; }

 private:
  std::int32_t kind_ = 0;
  std::uint8_t input_ = 0;
  std::uint8_t consumed_ = 0;
};

}  // namespace YV_1_1
