#pragma once
// The API's wide string: a handle on a shared, reference-counted body.
//
// Text forms of scalars (used by every text and stream form above this layer):
// - written with std::to_chars: integers in decimal, 8-bit integers as numbers, bool as
//   0 or 1, float and double in the shortest form that reads back exactly
//   ("inf", "-inf", "nan", "-nan" for the non-finite values; a NaN other than the standard
//   quiet one as "nan(0x<mantissa in hex>)", so that its bits come back too);
// - read with std::from_chars after skipping white space and at most one ','
//   followed by more white space; a failed read changes neither the value nor the text.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace YV_1_1 {

class Module;

// The body: characters (NUL-terminated) and a reference count.
class UZ_API StringVal {
 public:
  // A new body holding a copy of the characters, with reference count 0.
  static StringVal* create(const wchar_t* text, std::size_t length, std::size_t capacity = 0);

  void ref() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Frees the body when the last reference goes (never for the shared empty body).
  void unref() const noexcept;
  std::size_t length() const noexcept { return length_; }
  wchar_t at(std::size_t i) const noexcept { return data_[i]; }
  const wchar_t* stringValue() const noexcept { return data_; }
  std::int32_t refCount() const noexcept { return refs_.load(std::memory_order_acquire); }
  std::size_t capacity() const noexcept { return capacity_; }
  bool isShared() const noexcept { return immortal_ || refCount() > 1; }

  // The one empty body that String::EMPTY holds.
  static StringVal& emptyBody() noexcept;

 private:
  friend class String;
  struct EmptyTag {};
  constexpr explicit StringVal(EmptyTag) noexcept
      : refs_(1), length_(0), capacity_(0), data_(const_cast<wchar_t*>(L"")), immortal_(true) {}
  StringVal(std::size_t capacity);

  mutable std::atomic<std::int32_t> refs_;
  std::size_t length_;
  std::size_t capacity_;
  wchar_t* data_;
  bool immortal_;

  static StringVal s_empty;
};

class UZ_API String {
 public:
  static const String NIL;    // no body
  static const String EMPTY;  // the shared empty body

  constexpr String() noexcept : body_(nullptr), start_(0) {}
  String(const wchar_t* text);
  String(const wchar_t* text, std::size_t length);
  String(std::wstring_view text);
  String(const std::wstring& text);
  // UTF-8 text.
  String(const char* utf8);
  String(const std::string& utf8);
  String(const String& other) noexcept;
  String(String&& other) noexcept;
  ~String();
  String& operator=(const String& other) noexcept;
  String& operator=(String&& other) noexcept;

  static String fromUTF8(std::string_view utf8);
  // The text of a string-table entry of the module's resources; the null text when the
  // module has none of that id.
  static String loadFromResource(unsigned id, const Module& module);

  bool isNull() const noexcept { return body_ == nullptr; }
  // True for the null text and for text of length 0.
  bool isEmpty() const noexcept { return length() == 0; }
  std::size_t length() const noexcept { return body_ ? body_->length() - start_ : 0; }
  wchar_t at(std::size_t i) const noexcept { return body_->at(start_ + i); }
  wchar_t operator[](std::size_t i) const noexcept { return at(i); }
  // The characters, NUL-terminated; "" for the null text.
  const wchar_t* stringValue() const noexcept { return body_ ? body_->stringValue() + start_ : L""; }
  const wchar_t* c_str() const noexcept { return stringValue(); }
  std::wstring_view view() const noexcept { return {stringValue(), length()}; }
  std::wstring str() const { return std::wstring(view()); }
  // The body (null for the null text); tests look at its reference count.
  const StringVal* body() const noexcept { return body_; }

  std::string stringUTF8() const;
  // The system code page is UTF-8 here.
  std::string stringANSI() const { return stringUTF8(); }
  // A file-system path (UTF-8).
  std::string stringPath() const { return stringUTF8(); }

  // Ordering by code point; the null text sorts before every other text.
  int compare(const String& other) const noexcept;
  // Same characters; the null text equals only the null text.
  bool compareEquality(const String& other) const noexcept;
  bool startsWith(const String& prefix) const noexcept;

  // Replaces the text with the formatted one (swprintf rules: %ls for wide strings). A text
  // that cannot be formatted (a conversion the locale refuses, a result longer than
  // kMaxFormattedLength characters, a width or precision in the format above it, a null
  // format) leaves the text null: isNull() tells the failure from an empty result.
  static constexpr std::size_t kMaxFormattedLength = std::size_t{1} << 20;
  String& printf_apply(const wchar_t* format, ...);
  String& vprintf_apply(const wchar_t* format, va_list args);

  // Appending: characters, text and the text of scalars.
  String& operator<<(wchar_t c);
  String& operator<<(char c);
  String& operator<<(const wchar_t* text);
  String& operator<<(const char* utf8);
  String& operator<<(const String& text);
  String& operator<<(signed char v);
  String& operator<<(unsigned char v);
  String& operator<<(short v);
  String& operator<<(unsigned short v);
  String& operator<<(int v);
  String& operator<<(unsigned int v);
  String& operator<<(long v);
  String& operator<<(unsigned long v);
  String& operator<<(long long v);
  String& operator<<(unsigned long long v);
  String& operator<<(float v);
  String& operator<<(double v);
  String& operator<<(bool v);
  String& append(const wchar_t* text, std::size_t length);

  // Removing from the front: one character (no white space skipped), one item (a
  // double-quoted item up to its closing quote, escapes kept; otherwise a word up to white
  // space), or one scalar.
  String& operator>>(wchar_t& c);
  String& operator>>(String& item);
  String& operator>>(signed char& v);
  String& operator>>(unsigned char& v);
  String& operator>>(short& v);
  String& operator>>(unsigned short& v);
  String& operator>>(int& v);
  String& operator>>(unsigned int& v);
  String& operator>>(long& v);
  String& operator>>(unsigned long& v);
  String& operator>>(long long& v);
  String& operator>>(unsigned long long& v);
  String& operator>>(float& v);
  String& operator>>(double& v);
  String& operator>>(bool& v);

  // The same extractions, telling whether a value was read.
  bool extract(wchar_t& c);
  bool extract(String& item);
  template <class T>
  bool extract(T& value);

  // Removes leading white space.
  String& eatwhite();
  // Drops the first n characters (all when n is larger than the length).
  String& removeFront(std::size_t n);

  // Control characters to escapes (\n, \r, \t, \xHH) and back; with quotes also '"' and
  // '\' (as \" and \\).
  String& controlsToEsc(bool quotes);
  String& escToControls(bool quotes);

  friend UZ_API String operator+(const String& a, const String& b);
  friend bool operator==(const String& a, const String& b) noexcept { return a.compareEquality(b); }
  friend bool operator!=(const String& a, const String& b) noexcept { return !a.compareEquality(b); }
  friend bool operator<(const String& a, const String& b) noexcept { return a.compare(b) < 0; }

 private:
  constexpr String(StringVal* body, int) noexcept : body_(body), start_(0) {}
  void assign(const wchar_t* text, std::size_t length);
  // Makes the body exclusively ours with room for extra more characters.
  void reserveForAppend(std::size_t extra);
  template <class T>
  String& appendNumber(T v);

  StringVal* body_;
  std::size_t start_;  // characters already removed from the front
};

}  // namespace YV_1_1

template <>
struct std::hash<YV_1_1::String> {
  std::size_t operator()(const YV_1_1::String& s) const noexcept { return std::hash<std::wstring_view>{}(s.view()); }
};
