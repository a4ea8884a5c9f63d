#pragma once
// A 128-bit universally unique identifier (random, version 4) and its text form
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower-case hex digits.
#include <array>
#include <cstdint>

#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

class UZ_API Uuid {
 public:
  // The nil UUID (all zero).
  constexpr Uuid() noexcept = default;
  // A new random UUID.
  static Uuid create();
  // The UUID of a text in the form above (either case); false for any other text, with
  // `out` untouched.
  static bool parse(const String& text, Uuid& out);

  bool isNil() const noexcept;
  String str() const;
  friend bool operator==(const Uuid& a, const Uuid& b) noexcept { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const Uuid& a, const Uuid& b) noexcept { return !(a == b); }

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace uZv7m5p1i3199t0
