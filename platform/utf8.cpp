/*
 * Converts between wide text, UTF-8 and UTF-16, one code point at a time. The converters never
 * fail: what can't be represented or decoded becomes U+FFFD, and fromUtf8 alone can also report
 * that this happened. The wide side holds one code point per wchar_t, so surrogate pairs are built
 * and joined just at the UTF-16 boundary.
 */
#include "platform/utf8.h"

namespace yvplatform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

char32_t sanitize(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

// The lead byte tells the length and each following byte carries six bits: U+20AC takes the
// three-byte branch and becomes E2 82 AC. Sanitizing first keeps the last branch within four
// bytes.
void appendUtf8(std::string& out, char32_t c) {
  c = sanitize(c);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string toUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) appendUtf8(out, static_cast<char32_t>(w));
  return out;
}

std::wstring fromUtf8(std::string_view text, bool* valid) {
  std::wstring out;
  out.reserve(text.size());
  bool ok = true;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int extra;
    char32_t c;
    // The smallest code point that needs this many bytes. Anything below it is an overlong form
    // and is rejected: C0 80 decodes to 0, which is less than 0x80.
    char32_t minimum;
    if ((b & 0xE0) == 0xC0) {
      extra = 1; c = b & 0x1F; minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2; c = b & 0x0F; minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3; c = b & 0x07; minimum = 0x10000;
    } else {
      ok = false;
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool good = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (s[j] & 0xC0) != 0x80) {
        good = false;
        break;
      }
      // For E2 82 AC, c goes from 0x02 to 0x82 and then to 0x20AC.
      c = (c << 6) | (s[j] & 0x3F);
    }
    if (!good || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      ok = false;
      out.push_back(static_cast<wchar_t>(kReplacement));
      // A complete sequence with a forbidden value is skipped whole and gives one U+FFFD. After a
      // broken one just the lead byte is skipped, so the byte that broke it is read afresh: E2 82
      // 41 gives two U+FFFD and then "A".
      i = good ? j : i + 1;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i = j;
  }
  if (valid) *valid = ok;
  return out;
}

// Agrees with the length of toUtf16's result: surrogates and values above U+10FFFF count once, as
// they become the single unit U+FFFD there.
std::size_t utf16Length(std::wstring_view text) {
  std::size_t n = 0;
  for (wchar_t w : text) n += (static_cast<char32_t>(w) >= 0x10000 && static_cast<char32_t>(w) <= 0x10FFFF) ? 2 : 1;
  return n;
}

std::u16string toUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    char32_t c = sanitize(static_cast<char32_t>(w));
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring fromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate counts just together with a low one right after it; alone, or at the end of
    // the text, it falls to the next branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace yvplatform
