#pragma once
// Per-kind operations on attribute values: equality, the stream's default test and the
// text form. Internal to the attribute templates (attr_impl.h) and their tests.
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

#include "attributes/attrtext.h"
#include "attributes/attrvaluetypes.h"
#include "yvbase/string.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0::attrvalue {

template <class T>
struct IsMatrix : std::false_type {};
template <class C>
struct IsMatrix<Mat4d<C>> : std::true_type {};

using ScanPoint = ScanPtColor<Vec3d<float>>;

// Equality of the change test and of operator==: integers and bool exactly, floating
// components unless one is less than the other, scan points by position only, vectors by
// count and then element by element, texts by compareEquality.
template <class T>
bool equal(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return ::YV_1_1::detail::componentEqual(a, b);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return a == b;
  } else if constexpr (std::is_same_v<T, String>) {
    return a.compareEquality(b);
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    if (a.size() != b.size()) return false;
    if constexpr (std::is_integral_v<E>) {
      return a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(E)) == 0;
    } else {
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i])) return false;
      return true;
    }
  } else if constexpr (std::is_same_v<T, std::set<String>>) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (!i->compareEquality(*j)) return false;
    return true;
  } else {
    return a == b;  // the value type's own equality
  }
}

// The stream's default test: exact, so that every value that differs from the default in
// any bit is written (a NaN, a -0.0, a scan point at the origin with a colour or a normal).
template <class T>
bool isDefault(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(v) == 0;
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(v) == 0;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else if constexpr (std::is_same_v<T, String>) {
    return v.isEmpty();
  } else if constexpr (IsVector<T>::value || std::is_same_v<T, std::set<String>>) {
    return v.empty();
  } else if constexpr (std::is_same_v<T, ScanPoint>) {
    return v.identical(ScanPoint());
  } else {
    for (unsigned i = 0; i < T::size(); ++i)
      if (!isDefault(v[i])) return false;
    return true;
  }
}

// Appends the text form of a value.
template <class T>
void appendText(String& text, const T& v) {
  if constexpr (IsMatrix<T>::value)
    attrtext::appendMatrix(text, v);
  else if constexpr (std::is_same_v<T, std::vector<String>> || std::is_same_v<T, std::set<String>>)
    attrtext::appendTexts(text, v);
  else
    text << v;
}

// Reads a value from the front of the text into v. A String takes the whole text.
template <class T>
void readText(String& text, T& v) {
  if constexpr (IsMatrix<T>::value) {
    attrtext::readMatrix(text, v);
  } else if constexpr (std::is_same_v<T, String>) {
    v = text;
    text = String::NIL;
  } else {
    text >> v;
  }
}

}  // namespace uZv7m5p1i3199t0::attrvalue
