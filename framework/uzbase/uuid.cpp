/*
 * Makes random UUIDs and converts them to and from text. The 16 bytes are stored in text order,
 * and both conversions walk the 36 characters with a separate count of hex digits that skips the
 * dashes, so digit n belongs to byte n / 2, high half first.
 */
#include "uzbase/uuid.h"

#include <mutex>
#include <random>

namespace uZv7m5p1i3199t0 {

namespace {

constexpr std::size_t kTextLength = 36;
constexpr bool isDashAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int hexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

Uuid Uuid::create() {
  // One generator, seeded once with 256 bits of the system's entropy (one 32-bit seed would
  // let UUIDs of different processes repeat); guarded, since any thread may ask.
  static std::mutex lock;
  static std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  Uuid u;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t i = 0; i < u.bytes_.size(); i += 8) {
      // Each 64-bit draw fills eight bytes, lowest first, so two draws make one UUID; both happen
      // under the lock, as the engine's state changes with each.
      const std::uint64_t r = engine();
      for (std::size_t k = 0; k < 8; ++k) u.bytes_[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
  }
  // Byte 6 starts the third group: 0xB7 becomes 0x47, so that group begins with 4.
  u.bytes_[6] = static_cast<std::uint8_t>((u.bytes_[6] & 0x0F) | 0x40);  // version 4
  // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF, so the fourth
  // group begins with 8, 9, a or b.
  u.bytes_[8] = static_cast<std::uint8_t>((u.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

bool Uuid::parse(const String& text, Uuid& out) {
  if (text.length() != kTextLength) return false;
  Uuid u;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < kTextLength; ++i) {
    const wchar_t c = text.at(i);
    if (isDashAt(i)) {
      if (c != L'-') return false;
      continue;
    }
    const int v = hexValue(c);
    if (v < 0) return false;
    // The OR relies on the bytes starting at zero. For "a7", digit 0 stores 0xA0 and digit 1 adds
    // 0x07, giving 0xA7.
    u.bytes_[nibble / 2] = static_cast<std::uint8_t>(u.bytes_[nibble / 2] | (nibble % 2 ? v : v << 4));
    ++nibble;
  }
  // Assigned after the whole text has passed, which keeps `out` unchanged on failure.
  out = u;
  return true;
}

bool Uuid::isNil() const noexcept {
  for (auto b : bytes_)
    if (b != 0) return false;
  return true;
}

String Uuid::str() const {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  wchar_t text[kTextLength];
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < kTextLength; ++i) {
    if (isDashAt(i)) {
      text[i] = L'-';
      continue;
    }
    const unsigned b = bytes_[nibble / 2];
    text[i] = kDigits[nibble % 2 ? (b & 0x0F) : (b >> 4)];
    ++nibble;
  }
  return String(text, kTextLength);
}

}  // namespace uZv7m5p1i3199t0
