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
    if (n == Parts || p == end || *p < '0' || *p > '9') return false;
    auto [next, ec] = std::from_chars(p, end, parts[n]);
    if (ec != std::errc()) return false;
    ++n;
    p = next;
    if (p == end) break;
    if (*p != '.') return false;
    ++p;
  }
  parts_ = parts;
  return true;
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
