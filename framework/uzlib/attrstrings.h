#pragma once
// The framework's table of well-known strings and their tokens. Change notices name what
// changed by one of these texts.
#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

struct UZ_API AttrStrings {
  static constexpr unsigned NoToken = 0xFFFFFFFFu;
  // Tokens of the texts the system reacts to.
  static constexpr unsigned RootChanged = 41;
  static constexpr unsigned ObjectSelectionChanged = 72;
  static constexpr unsigned PointSelectionChanged = 75;
  static constexpr unsigned TaskAdded = 122;

  // The token of a text, or NoToken for a text outside the table.
  static unsigned token(const String& text);
  // The text of a token, or String::NIL.
  static String text(unsigned token);
};

}  // namespace uZv7m5p1i3199t0
