#pragma once
// Version numbers and the framework's version object, which names the host's API version.
#include <array>
#include <compare>
#include <cstdint>

#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

// Up to five numbers: major, minor, release, build, patch level.
class UZ_API VersionNum {
 public:
  static constexpr std::size_t Parts = 5;

  constexpr VersionNum() noexcept = default;
  constexpr VersionNum(std::uint32_t major, std::uint32_t minor, std::uint32_t release = 0, std::uint32_t build = 0,
                       std::uint32_t patch = 0) noexcept
      : parts_{major, minor, release, build, patch} {}

  // Reads "a.b.c.d.e" (fewer numbers: the others are 0). False, and the value unchanged,
  // for an empty text, more than five numbers, a number out of range or anything but
  // digits and single points.
  bool fromString(const String& text);

  // The numbers as text, all five: "1.1.0.0.0".
  String getReleaseNumbers() const;

  std::uint32_t part(std::size_t i) const noexcept { return i < Parts ? parts_[i] : 0; }

  friend auto operator<=>(const VersionNum&, const VersionNum&) = default;

 private:
  std::array<std::uint32_t, Parts> parts_{};
};

class UZ_API Version {
 public:
  // The API version of the host, as the one text everything derives from.
  static constexpr const wchar_t* ApiVersionText = L"1.1.0.0.0";

  VersionNum getApiVersion() const;
};

// The framework's version object.
UZ_API extern const Version version;

}  // namespace uZv7m5p1i3199t0
