/*
 * Parses, masks and prints five-part version numbers, and derives the API version by parsing its
 * text on each call.
 */
#include "uzlib/version.h"

#include <charconv>
#include <string>

namespace uZv7m5p1i3199t0 {

constinit const Version version{};

bool VersionNum::fromString(const String& text) {
  const std::string s = text.stringUTF8();
  if (s.empty()) return false;
  std::array<std::uint32_t, Parts> parts{};
  std::size_t n = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  for (;;) {
    // A digit must start each number, so "1..2", "1." and a sixth number all fail here.
    if (n == Parts || p == end || *p < '0' || *p > '9') return false;
    auto [next, ec] = std::from_chars(p, end, parts[n]);
    // A number above 4294967295 does not fit the part and is refused.
    if (ec != std::errc()) return false;
    ++n;
    p = next;
    if (p == end) break;
    if (*p != '.') return false;
    ++p;
  }
  // Stored only after the whole text parsed: "1.2" gives 1, 2, 0, 0, 0, and the label stays as it
  // was.
  parts_ = parts;
  return true;
}

VersionNum::VersionNum(int major, int minor, int release, int build, int patch, const String& label)
    : parts_{static_cast<std::uint32_t>(major), static_cast<std::uint32_t>(minor), static_cast<std::uint32_t>(release),
             static_cast<std::uint32_t>(build), static_cast<std::uint32_t>(patch)},
      label_(label) {}

VersionNum VersionNum::maskPatchLevel() const {
  VersionNum v = *this;
  v.parts_[4] = 0;
  return v;
}

// Builds on the patch mask: 1.2.3.4.5 becomes 1.2.3.0.0, with the label kept.
VersionNum VersionNum::maskInternalLevel() const {
  VersionNum v = maskPatchLevel();
  v.parts_[3] = 0;
  return v;
}

String VersionNum::getReleaseNumbers() const {
  String out;
  for (std::size_t i = 0; i < Parts; ++i) {
    if (i > 0) out << L'.';
    out << static_cast<unsigned>(parts_[i]);
  }
  return out;
}

VersionNum Version::getApiVersion() const {
  VersionNum v;
  v.fromString(String(ApiVersionText));
  return v;
}

}  // namespace uZv7m5p1i3199t0
