#pragma once
// Version numbers and the framework's version object, which names the host's API version.
#include <array>
#include <compare>
#include <cstdint>

#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

// Up to five numbers: major, minor, release, the internal level and the patch level. A
// label text may ride along; it takes no part in comparisons.
class UZ_API VersionNum {
 public:
  static constexpr std::size_t Parts = 5;

  VersionNum() noexcept = default;
  VersionNum(std::uint32_t major, std::uint32_t minor, std::uint32_t release = 0, std::uint32_t build = 0,
             std::uint32_t patch = 0) noexcept
      : parts_{major, minor, release, build, patch} {}
  VersionNum(int major, int minor, int release, int build, int patch, const String& label);

  // Reads "a.b.c.d.e" (fewer numbers: the others are 0). False, and the value unchanged,
  // for an empty text, more than five numbers, a number out of range or anything but
  // digits and single points.
  bool fromString(const String& text);

  // fromString under the framework's other name.
  bool setVersionNumbersFrom(const String& text) { return fromString(text); }

  // The numbers as text, all five: "1.1.0.0.0".
  String getReleaseNumbers() const;

  // Copies with the patch level, or the internal and the patch level, set to 0.
  VersionNum maskPatchLevel() const;
  VersionNum maskInternalLevel() const;

  std::uint32_t part(std::size_t i) const noexcept { return i < Parts ? parts_[i] : 0; }
  const String& getLabel() const noexcept { return label_; }

  friend bool operator==(const VersionNum& a, const VersionNum& b) noexcept { return a.parts_ == b.parts_; }
  friend auto operator<=>(const VersionNum& a, const VersionNum& b) noexcept { return a.parts_ <=> b.parts_; }

 private:
  std::array<std::uint32_t, Parts> parts_{};
  String label_;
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
