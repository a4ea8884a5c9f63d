#pragma once
// UTF-8 / UTF-16 / UTF-32 conversion of our own: no locale, no codecvt.
#include <string>
#include <string_view>

#include "platform/export.h"

namespace yvplatform {

// Wide text (32-bit wchar_t here) to UTF-8. Unpaired surrogates and values above
// U+10FFFF become U+FFFD.
PLATFORM_API std::string toUtf8(std::wstring_view text);

// UTF-8 to wide text. Malformed sequences become U+FFFD; *valid (when given) tells
// whether the input was well-formed UTF-8.
PLATFORM_API std::wstring fromUtf8(std::string_view text, bool* valid = nullptr);

// UTF-16 code units of wide text (characters outside the BMP count twice).
PLATFORM_API std::size_t utf16Length(std::wstring_view text);

PLATFORM_API std::u16string toUtf16(std::wstring_view text);
PLATFORM_API std::wstring fromUtf16(std::u16string_view text);

}  // namespace yvplatform
