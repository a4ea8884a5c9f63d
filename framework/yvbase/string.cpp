/*
 * Implements a wide string as a handle (body pointer plus start offset) on a reference-counted
 * body. Copies share the body, and its characters are changed only after reserveForAppend has made
 * it exclusive; other changes build a new body through assign. Reading from the front just moves
 * the offset, so a text can be scanned item by item without copying. Numbers pass through narrow
 * buffers to and from the standard character conversions. The null text (no body) and the empty
 * text (a body of length 0) are kept apart.
 */
#include "yvbase/string.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/resources.h"
#include "platform/utf8.h"
#include "yvbase/module.h"

namespace YV_1_1 {

// ---------------------------------------------------------------------------------------
// StringVal

constinit StringVal StringVal::s_empty{StringVal::EmptyTag{}};

StringVal& StringVal::emptyBody() noexcept { return s_empty; }

// The extra element holds the closing NUL, so capacity counts characters only. The count starts at
// 0: whoever stores the pointer must call ref().
StringVal::StringVal(std::size_t capacity)
    : refs_(0), length_(0), capacity_(capacity), data_(new wchar_t[capacity + 1]), immortal_(false) {
  data_[0] = L'\0';
}

// A capacity below the length is raised to it, so the default of 0 gives an exact fit. The text
// may be null when the length is 0, since nothing is copied then.
StringVal* StringVal::create(const wchar_t* text, std::size_t length, std::size_t capacity) {
  auto* body = new StringVal(capacity < length ? length : capacity);
  if (length) std::wmemcpy(body->data_, text, length);
  body->data_[length] = L'\0';
  body->length_ = length;
  return body;
}

void StringVal::unref() const noexcept {
  // The caller that takes the count from 1 to 0 frees the body, and the acquire-release order
  // makes the other holders' earlier work visible to it first. The shared empty body is a static
  // object whose data is a literal, so neither delete may run on it, even if its count reaches 0.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1 && !immortal_) {
    delete[] data_;
    delete this;
  }
}

// ---------------------------------------------------------------------------------------
// String: construction and access

const String String::NIL{};
// The empty body starts with a count of 1, which stands for this reference, so there is no ref()
// here.
const String String::EMPTY{&StringVal::s_empty, 0};

namespace {

StringVal* newBody(const wchar_t* text, std::size_t length) {
  StringVal* body = StringVal::create(text, length);
  body->ref();
  return body;
}

bool isWhite(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v'; }

}  // namespace

String::String(const wchar_t* text) : String() {
  // A null pointer leaves the null text, while L"" gives a body of length 0.
  if (text) assign(text, std::wcslen(text));
}
String::String(const wchar_t* text, std::size_t length) : String() {
  if (text) assign(text, length);
}
// A default view has null data and length 0; it still becomes an empty text with a body, not the
// null text.
String::String(std::wstring_view text) : String() { assign(text.data(), text.size()); }
String::String(const std::wstring& text) : String() { assign(text.data(), text.size()); }
String::String(const char* utf8) : String() {
  if (utf8) *this = fromUTF8(utf8);
}
String::String(const std::string& utf8) : String() { *this = fromUTF8(utf8); }

String::String(const String& other) noexcept : body_(other.body_), start_(other.start_) {
  if (body_) body_->ref();
}
String::String(String&& other) noexcept : body_(other.body_), start_(other.start_) {
  other.body_ = nullptr;
  other.start_ = 0;
}
String::~String() {
  if (body_) body_->unref();
}

String& String::operator=(const String& other) noexcept {
  // The new body is counted before the old one is released, so assigning a string to itself cannot
  // free the body in between.
  if (other.body_) other.body_->ref();
  StringVal* old = body_;
  body_ = other.body_;
  start_ = other.start_;
  if (old) old->unref();
  return *this;
}

String& String::operator=(String&& other) noexcept {
  // Without this test a move onto itself would set its own body_ to null and lose the reference.
  if (this != &other) {
    StringVal* old = body_;
    body_ = other.body_;
    start_ = other.start_;
    other.body_ = nullptr;
    other.start_ = 0;
    if (old) old->unref();
  }
  return *this;
}

String String::loadFromResource(unsigned id, const Module& module) {
  const std::optional<std::string> text = yvplatform::loadString(module.getInstance(), id);
  // An entry without characters gives an empty text that is not null, so null stands for a missing
  // entry alone.
  return text ? fromUTF8(*text) : String();
}

String String::fromUTF8(std::string_view utf8) {
  const std::wstring w = yvplatform::fromUtf8(utf8);
  return String(w);
}

void String::assign(const wchar_t* text, std::size_t length) {
  StringVal* old = body_;
  // The copy is made before the old body is released, so the text may point into that body.
  body_ = newBody(text, length);
  start_ = 0;
  if (old) old->unref();
}

std::string String::stringUTF8() const { return yvplatform::toUtf8(view()); }

int String::compare(const String& other) const noexcept {
  if (isNull() || other.isNull()) return isNull() == other.isNull() ? 0 : (isNull() ? -1 : 1);
  const std::size_t n = length() < other.length() ? length() : other.length();
  const wchar_t* a = stringValue();
  const wchar_t* b = other.stringValue();
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned values, so the order does not depend on whether wchar_t is signed. The
    // first difference decides; without one the shorter text comes first, as "ab" before "abc".
    const auto ca = static_cast<std::uint32_t>(a[i]);
    const auto cb = static_cast<std::uint32_t>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (length() == other.length()) return 0;
  return length() < other.length() ? -1 : 1;
}

bool String::compareEquality(const String& other) const noexcept {
  // The views of the null and the empty text are equal, so this case has to be settled before they
  // are compared.
  if (isNull() || other.isNull()) return isNull() == other.isNull();
  return view() == other.view();
}

bool String::startsWith(const String& prefix) const noexcept {
  // substr stops at the end of the text, so a prefix longer than the text gives false. An empty or
  // null prefix gives true.
  return view().substr(0, prefix.length()) == prefix.view();
}

String operator+(const String& a, const String& b) {
  // r shares a's body at first; an append of one or more characters finds it shared and copies it,
  // so a keeps its text. Null plus null gives the empty text, because append turns null into
  // EMPTY.
  String r(a);
  r << b;
  return r;
}

String& String::printf_apply(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf_apply(format, args);
  va_end(args);
  return *this;
}

namespace {

// Reads the digits at p into value (saturating); p moves past them.
std::size_t readCount(const wchar_t*& p) {
  std::size_t value = 0;
  // Above 2^40 the value stops growing, so a long run of digits cannot wrap round to a small
  // number and slip under the bound.
  for (; *p >= L'0' && *p <= L'9'; ++p) value = value > (std::size_t{1} << 40) ? value : value * 10 + (*p - L'0');
  return value;
}

// Whether a width or precision written in the format alone asks for more than the bound: the
// C library pads such a field in full on every attempt, however small the buffer.
bool asksTooMuch(const wchar_t* p, std::size_t bound) {
  while ((p = std::wcschr(p, L'%'))) {
    ++p;
    // "%%" is passed as a pair; otherwise its second '%' would be taken for the start of a
    // conversion.
    if (*p == L'%') {
      ++p;
      continue;
    }
    // Leading digits are a position only if '$' follows, as in %2$10d. For %10d p goes back to the
    // start, so that the 10 is read as the width below.
    const wchar_t* start = p;
    if (readCount(p) && *p == L'$')
      ++p;  // a position, not a width
    else
      p = start;
    while (*p && std::wcschr(L"-+ #0'I", *p)) ++p;
    if (readCount(p) > bound) return true;
    if (*p == L'.' && (++p, readCount(p) > bound)) return true;
  }
  return false;
}

}  // namespace

String& String::vprintf_apply(const wchar_t* format, va_list args) {
  if (!format || asksTooMuch(format, kMaxFormattedLength)) {
    *this = NIL;
    return *this;
  }
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list copy;
    // vswprintf uses up the list it is given, so each attempt works on a fresh copy.
    va_copy(copy, args);
    // Cleared so that a value left by an earlier call is not taken for a failed conversion.
    errno = 0;
    const int n = std::vswprintf(buf.data(), buf.size(), format, copy);
    const int error = errno;
    va_end(copy);
    if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
      assign(buf.data(), static_cast<std::size_t>(n));
      return *this;
    }
    // -1 means the buffer was too small or a conversion failed; the C library tells the latter
    // only sometimes (errno), so growing stops at a bound too.
    if (error != 0 || buf.size() >= kMaxFormattedLength) {
      *this = NIL;
      return *this;
    }
    // vswprintf does not tell the size it needs, so the buffer grows by steps: 256, 1024, 4096 and
    // on to 1048576 (2^20), the last attempt.
    buf.resize(std::min(buf.size() * 4, kMaxFormattedLength));
  }
}

// ---------------------------------------------------------------------------------------
// Appending

void String::reserveForAppend(std::size_t extra) {
  const std::size_t len = length();
  // Writing in place needs all of this: no other holder, nothing removed from the front, and room
  // for the new characters. Otherwise a fresh body takes the visible characters, which also brings
  // start_ back to 0.
  if (body_ && !body_->isShared() && start_ == 0 && body_->capacity() >= len + extra) return;
  std::size_t cap = len + extra;
  if (cap < 16) cap = 16;
  if (body_ && body_->capacity() > cap) cap = body_->capacity();
  // Half as much again is spare room, so that a run of small appends does not copy each time. 20
  // characters plus 10 give 30, then 45; one character added to the null text gives 16, then 24.
  cap += cap / 2;
  StringVal* fresh = StringVal::create(stringValue(), len, cap);
  fresh->ref();
  StringVal* old = body_;
  body_ = fresh;
  start_ = 0;
  if (old) old->unref();
}

String& String::append(const wchar_t* text, std::size_t length) {
  if (length == 0) {
    if (!body_) *this = EMPTY;  // appending nothing to the null text gives the empty text
    return *this;
  }
  // reserveForAppend may free this body, so text that lies in it, as in s << s, is copied out
  // first. The second call gets a pointer outside the body and does not come back here.
  if (body_ && text >= body_->data_ && text <= body_->data_ + body_->capacity_) {
    const std::wstring copy(text, length);  // the text lies in our own body
    return append(copy.data(), copy.size());
  }
  reserveForAppend(length);
  // length_ counts from the start of the body, and start_ is 0 after reserveForAppend, so this is
  // the end of the text.
  std::wmemcpy(body_->data_ + body_->length_, text, length);
  body_->length_ += length;
  body_->data_[body_->length_] = L'\0';
  return *this;
}

String& String::operator<<(wchar_t c) { return append(&c, 1); }
String& String::operator<<(char c) {
  // Through unsigned char, so that a byte from 0x80 up becomes the character of that value and not
  // a negative one. A single byte is not decoded as UTF-8.
  const wchar_t w = static_cast<unsigned char>(c);
  return append(&w, 1);
}
// A null pointer changes nothing, while L"" turns a null text into the empty one.
String& String::operator<<(const wchar_t* text) { return text ? append(text, std::wcslen(text)) : *this; }
String& String::operator<<(const char* utf8) {
  if (!utf8) return *this;
  const std::wstring w = yvplatform::fromUtf8(utf8);
  return append(w.data(), w.size());
}
String& String::operator<<(const String& text) { return append(text.stringValue(), text.length()); }

namespace {

// The bits of a float or double, and where its NaN fields lie.
template <class F>
struct FloatBits {
  using Bits = std::conditional_t<sizeof(F) == 8, std::uint64_t, std::uint32_t>;
  // digits includes the implied leading bit, which is not stored: 53 - 1 = 52 for double, 24 - 1 =
  // 23 for float.
  static constexpr int kMantissaBits = std::numeric_limits<F>::digits - 1;
  static constexpr Bits kMantissa = (Bits{1} << kMantissaBits) - 1;
  // The top mantissa bit. Alone it is the mantissa of the standard quiet NaN, 0x400000 in a float.
  static constexpr Bits kQuiet = Bits{1} << (kMantissaBits - 1);
  static constexpr Bits kSign = Bits{1} << (sizeof(F) * 8 - 1);
  // The bits left over from sign and mantissa: 0x7F800000 for a float.
  static constexpr Bits kExponent = ~(kSign | kMantissa);
};

// A NaN other than the standard quiet one (any sign) is written "nan(0x<mantissa>)", with a
// '-' in front when its sign is set, so its bits come back; every other value is left to
// to_chars (result: errc::invalid_argument).
template <class F>
std::to_chars_result nanPayloadToChars(char* first, char* last, F v) {
  using B = FloatBits<F>;
  // The float with bits 0xFFC00001 has its sign set and mantissa 0x400001, so it is written
  // "-nan(0x400001)".
  const auto bits = std::bit_cast<typename B::Bits>(v);
  const auto mantissa = bits & B::kMantissa;
  if (!std::isnan(v) || mantissa == B::kQuiet) return {first, std::errc::invalid_argument};
  char* p = first;
  if (bits & B::kSign) *p++ = '-';
  for (const char c : std::string_view("nan(0x")) *p++ = c;
  // last - 1 keeps a place for the closing bracket.
  std::to_chars_result r = std::to_chars(p, last - 1, mantissa, 16);
  if (r.ec != std::errc()) return r;
  *r.ptr++ = ')';
  return r;
}

// Reads "nan(0x<mantissa>)" (after an optional '-'): the NaN with exactly that mantissa.
template <class F>
bool nanPayloadFromChars(const char* first, const char* last, F& out, std::size_t& used) {
  using B = FloatBits<F>;
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  constexpr std::string_view kOpen = "nan(0x";
  if (static_cast<std::size_t>(last - p) <= kOpen.size() || std::string_view(p, kOpen.size()) != kOpen) return false;
  p += kOpen.size();
  typename B::Bits mantissa = 0;
  const auto r = std::from_chars(p, last, mantissa, 16);
  // A mantissa of 0 would make an infinity, and one above kMantissa would spill into the exponent
  // bits. A number too long for Bits already fails in from_chars.
  if (r.ec != std::errc() || r.ptr == last || *r.ptr != ')' || mantissa == 0 || mantissa > B::kMantissa) return false;
  out = std::bit_cast<F>(static_cast<typename B::Bits>((negative ? B::kSign : 0) | B::kExponent | mantissa));
  // Counts the sign and both brackets: 14 for "-nan(0x400001)".
  used = static_cast<std::size_t>(r.ptr + 1 - first);
  return true;
}

}  // namespace

template <class T>
String& String::appendNumber(T v) {
  // Room for the longest result: 20 characters for a 64-bit integer, 21 for a double NaN with its
  // mantissa, 24 for the shortest form of a double.
  char buf[64];
  std::to_chars_result r;
  // Tested before the size, since a bool can also be one byte; to_chars itself has no overload
  // that accepts bool.
  if constexpr (std::is_same_v<T, bool>) {
    r = std::to_chars(buf, buf + sizeof buf, v ? 1 : 0);
  } else if constexpr (sizeof(T) == 1) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<int>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    r = nanPayloadToChars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, v);
  }
  wchar_t w[64];
  const std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  // to_chars writes ASCII only, so each char widens directly to its wide character.
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(buf[i]);
  return append(w, n);
}

String& String::operator<<(signed char v) { return appendNumber(v); }
String& String::operator<<(unsigned char v) { return appendNumber(v); }
String& String::operator<<(short v) { return appendNumber(v); }
String& String::operator<<(unsigned short v) { return appendNumber(v); }
String& String::operator<<(int v) { return appendNumber(v); }
String& String::operator<<(unsigned int v) { return appendNumber(v); }
String& String::operator<<(long v) { return appendNumber(v); }
String& String::operator<<(unsigned long v) { return appendNumber(v); }
String& String::operator<<(long long v) { return appendNumber(v); }
String& String::operator<<(unsigned long long v) { return appendNumber(v); }
String& String::operator<<(float v) { return appendNumber(v); }
String& String::operator<<(double v) { return appendNumber(v); }
String& String::operator<<(bool v) { return appendNumber(v); }

// ---------------------------------------------------------------------------------------
// Removing from the front

String& String::removeFront(std::size_t n) {
  if (!body_) return *this;
  const std::size_t len = length();
  // The body is not written, so other strings that share it keep their text. The step stops at the
  // end: removing 9 from "abc" adds 3 to start_, and the text is then empty, not null.
  start_ += n < len ? n : len;
  return *this;
}

String& String::eatwhite() {
  std::size_t i = 0;
  const std::size_t len = length();
  const wchar_t* s = stringValue();
  while (i < len && isWhite(s[i])) ++i;
  return removeFront(i);
}

bool String::extract(wchar_t& c) {
  // at() needs a body; this test rules out the null text as well.
  if (isEmpty()) return false;
  c = at(0);
  removeFront(1);
  return true;
}

bool String::extract(String& item) {
  const wchar_t* s = stringValue();
  const std::size_t len = length();
  std::size_t i = 0;
  while (i < len && isWhite(s[i])) ++i;
  // With nothing but white space left, the read fails and the white space stays.
  if (i == len) return false;
  if (s[i] == L'"') {
    // A backslash takes the next character with it, so an escaped quote does not end the item:
    // "a\"b" c gives the item a\"b and leaves the space and c. Without a closing quote the item
    // runs to the end of the text.
    const std::size_t begin = i + 1;
    std::size_t j = begin;
    while (j < len && s[j] != L'"') j += (s[j] == L'\\' && j + 1 < len) ? 2 : 1;
    item = String(s + begin, (j < len ? j : len) - begin);
    removeFront(j < len ? j + 1 : len);
    return true;
  }
  // In a word, commas and later quotes are ordinary characters: a,b is one item.
  std::size_t j = i;
  while (j < len && !isWhite(s[j])) ++j;
  item = String(s + i, j - i);
  removeFront(j);
  return true;
}

namespace {

// The characters a number can be made of; the parser decides how many it takes.
bool isNumberChar(wchar_t c) {
  // Letters are let in for inf, nan, exponents, the hex digits of a NaN and the words true and
  // false. Only ASCII passes, so extract can narrow the characters to char.
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'+' || c == L'-' ||
         c == L'.' || c == L'(' || c == L')';
}

// out and used are set only on success, which lets extract leave the caller's value alone. A
// number may end before the token does: for int, 12ab gives 12 with used 2.
template <class T>
bool parseNumber(const char* first, const char* last, T& out, std::size_t& used) {
  const char* p = first;
  if constexpr (std::is_floating_point_v<T>) {
    // Tried first, because the plain from_chars below is not bound to keep the mantissa of a NaN.
    if (nanPayloadFromChars(first, last, out, used)) return true;
    T v{};
    auto r = std::from_chars(p, last, v);
    if (r.ec != std::errc()) {
      // from_chars reports overflow and underflow as out of range; keep the failure.
      return false;
    }
    out = v;
    used = static_cast<std::size_t>(r.ptr - first);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    // A number is tried first: 0 is false, and another value that fits long long is true. Then
    // come the lower-case words, matched at the front only, so trueish gives true and leaves ish.
    long long v = 0;
    auto r = std::from_chars(p, last, v);
    if (r.ec == std::errc()) {
      out = v != 0;
      used = static_cast<std::size_t>(r.ptr - first);
      return true;
    }
    const std::string_view word(first, static_cast<std::size_t>(last - first));
    if (word.substr(0, 4) == "true") {
      out = true;
      used = 4;
      return true;
    }
    if (word.substr(0, 5) == "false") {
      out = false;
      used = 5;
      return true;
    }
    return false;
  } else if constexpr (sizeof(T) == 1) {
    // Read as int and then checked against the range of T: for unsigned char, 300 fails instead of
    // wrapping to 44, and -1 fails too.
    int v = 0;
    auto r = std::from_chars(p, last, v);
    if (r.ec != std::errc() || v < static_cast<int>(std::numeric_limits<T>::min()) ||
        v > static_cast<int>(std::numeric_limits<T>::max()))
      return false;
    out = static_cast<T>(v);
    used = static_cast<std::size_t>(r.ptr - first);
    return true;
  } else {
    T v{};
    // from_chars checks the range of T itself, and for unsigned types it takes no '-'.
    auto r = std::from_chars(p, last, v);
    if (r.ec != std::errc()) return false;
    out = v;
    used = static_cast<std::size_t>(r.ptr - first);
    return true;
  }
}

}  // namespace

template <class T>
bool String::extract(T& value) {
  const wchar_t* s = stringValue();
  const std::size_t len = length();
  std::size_t i = 0;
  while (i < len && isWhite(s[i])) ++i;
  // Only one comma is passed: ,,5 fails, because the second comma leaves the token empty.
  if (i < len && s[i] == L',') {
    ++i;
    while (i < len && isWhite(s[i])) ++i;
  }
  // The whole run of number characters: a cut token would read as another number.
  std::string token;
  while (i + token.size() < len && isNumberChar(s[i + token.size()]))
    token.push_back(static_cast<char>(s[i + token.size()]));
  const std::size_t n = token.size();
  // from_chars takes no leading '+'.
  std::size_t skip = (n > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') ? 1 : 0;
  std::size_t used = 0;
  // start_ has not moved yet, so after a failure the white space and the comma are still there and
  // the text can be read as another type.
  if (!parseNumber(token.data() + skip, token.data() + n, value, used)) return false;
  // For " , +42 x" i is 3, skip is 1 and used is 2, so 6 characters go and " x" is left.
  removeFront(i + skip + used);
  return true;
}

// The template's body is in this file, so other files can link only to the types listed here. A
// further scalar type needs its own line.
template UZ_API bool String::extract(signed char&);
template UZ_API bool String::extract(unsigned char&);
template UZ_API bool String::extract(short&);
template UZ_API bool String::extract(unsigned short&);
template UZ_API bool String::extract(int&);
template UZ_API bool String::extract(unsigned int&);
template UZ_API bool String::extract(long&);
template UZ_API bool String::extract(unsigned long&);
template UZ_API bool String::extract(long long&);
template UZ_API bool String::extract(unsigned long long&);
template UZ_API bool String::extract(float&);
template UZ_API bool String::extract(double&);
template UZ_API bool String::extract(bool&);

// These drop the result of extract: after a failed read the variable keeps its old value, and
// callers that must know use extract itself.
String& String::operator>>(wchar_t& c) { extract(c); return *this; }
String& String::operator>>(String& item) { extract(item); return *this; }
String& String::operator>>(signed char& v) { extract(v); return *this; }
String& String::operator>>(unsigned char& v) { extract(v); return *this; }
String& String::operator>>(short& v) { extract(v); return *this; }
String& String::operator>>(unsigned short& v) { extract(v); return *this; }
String& String::operator>>(int& v) { extract(v); return *this; }
String& String::operator>>(unsigned int& v) { extract(v); return *this; }
String& String::operator>>(long& v) { extract(v); return *this; }
String& String::operator>>(unsigned long& v) { extract(v); return *this; }
String& String::operator>>(long long& v) { extract(v); return *this; }
String& String::operator>>(unsigned long long& v) { extract(v); return *this; }
String& String::operator>>(float& v) { extract(v); return *this; }
String& String::operator>>(double& v) { extract(v); return *this; }
String& String::operator>>(bool& v) { extract(v); return *this; }

// ---------------------------------------------------------------------------------------
// Escapes

String& String::controlsToEsc(bool quotes) {
  // assign would turn the null text into an empty one, so null returns early.
  if (isNull()) return *this;
  std::wstring out;
  out.reserve(length());
  static const wchar_t hex[] = L"0123456789ABCDEF";
  for (wchar_t c : view()) {
    switch (c) {
      case L'\n': out += L"\\n"; continue;
      case L'\r': out += L"\\r"; continue;
      case L'\t': out += L"\\t"; continue;
      default: break;
    }
    // Doubling the backslash keeps the way back exact: a backslash followed by n in the text
    // returns as those two characters, not as a line feed.
    if (quotes && (c == L'"' || c == L'\\')) {
      out += L'\\';
      out += c;
    } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
      // Two digits are enough, since c is at most 0x7F here: 0x1B becomes \x1B. The test for c >=
      // 0 keeps negative values of a signed wchar_t out of this branch.
      out += L"\\x";
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    } else {
      out += c;
    }
  }
  assign(out.data(), out.size());
  return *this;
}

String& String::escToControls(bool quotes) {
  if (isNull()) return *this;
  const std::wstring_view in = view();
  std::wstring out;
  out.reserve(in.size());
  auto hexValue = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const wchar_t c = in[i];
    // A backslash at the very end has nothing to pair with and is kept.
    if (c != L'\\' || i + 1 >= in.size()) {
      out += c;
      continue;
    }
    const wchar_t e = in[i + 1];
    // ++i passes the letter, and the loop's own step passes the other character of the pair.
    if (e == L'n') { out += L'\n'; ++i; }
    else if (e == L'r') { out += L'\r'; ++i; }
    else if (e == L't') { out += L'\t'; ++i; }
    else if (e == L'x' && i + 3 < in.size() && hexValue(in[i + 2]) >= 0 && hexValue(in[i + 3]) >= 0) {
      // Both hex digits must be present: \x1B gives 1 * 16 + 11 = 27, while \x4 at the end of the
      // text stays as written.
      out += static_cast<wchar_t>(hexValue(in[i + 2]) * 16 + hexValue(in[i + 3]));
      i += 3;
    } else if (quotes && (e == L'"' || e == L'\\')) {
      // The pair is used up as one, so with quotes a doubled backslash followed by n gives a
      // backslash and n, not a line feed.
      out += e;
      ++i;
    } else {
      out += c;  // not an escape of ours: kept as it stands
    }
  }
  // in looks into the current body, so the text is replaced only after the loop.
  assign(out.data(), out.size());
  return *this;
}

}  // namespace YV_1_1
