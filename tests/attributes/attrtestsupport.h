#pragma once
// Shared helpers of the attribute tests: sample values per value type, exact comparison,
// attributes by type name, stream round trips.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "attributes/attr.h"
#include "attributes/attrvalueops.h"
#include "uzlib/attrcontainer.h"
#include "yvbase/module.h"
#include "uzlib/modelstream.h"

namespace attrtest {

using namespace uZv7m5p1i3199t0;
using ScanPoint = ScanPtColor<Vec3d<float>>;

using attrvalue::IsVector;

// gtest's type list from ours.
template <class L>
struct ToGTest;
template <class... Ts>
struct ToGTest<AttrTypeList<Ts...>> {
  using type = ::testing::Types<Ts...>;
};

// A value of T that differs from the default in every part; `variant` gives others.
template <class T>
T sample(int variant = 0) {
  if constexpr (std::is_same_v<T, bool>) {
    return variant % 2 == 0;
  } else if constexpr (std::is_integral_v<T>) {
    // Near the ends of the range, where a lossy text form would show.
    return variant % 2 == 0 ? static_cast<T>(std::numeric_limits<T>::max() - variant)
                            : static_cast<T>(std::numeric_limits<T>::min() + 1 + variant);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(1.0 / (3.0 + variant)) * (variant % 2 ? -1 : 1);
  } else if constexpr (std::is_same_v<T, String>) {
    return variant == 0 ? String(L"a \"quoted\" text, a \\ and a\nnew line\t\x01") : String(L"w") << variant;
  } else if constexpr (std::is_same_v<T, ScanPoint>) {
    // (0.6, 0, 0.8) packs to a normal whose unpacked text packs back to the same bits.
    return ScanPoint(Vec3d<float>(1.5f + static_cast<float>(variant), -2.25f, 1e-3f),
                     Vec4d<std::uint8_t>(100, 150, 200, static_cast<std::uint8_t>(variant % 2)),
                     PackedNormal(Vec3d<double>(0.6, 0.0, 0.8)));
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    return T{sample<E>(variant), sample<E>(variant + 1), sample<E>(variant + 2)};
  } else if constexpr (std::is_same_v<T, std::set<String>>) {
    return T{String(L"one"), String(L"two words"), String(L"\"q\"")};
  } else {
    T v{};
    using C = std::remove_cvref_t<decltype(v[0])>;
    for (unsigned i = 0; i < T::size(); ++i) v[i] = sample<C>(variant + static_cast<int>(i));
    return v;
  }
}

// Exact equality: floating components bit for bit, scan points in every byte.
template <class T>
bool same(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return a == b;
  } else if constexpr (std::is_same_v<T, String>) {
    return a.compareEquality(b);
  } else if constexpr (std::is_same_v<T, ScanPoint>) {
    return a.identical(b);
  } else if constexpr (IsVector<T>::value || std::is_same_v<T, std::set<String>>) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (!same(*i, *j)) return false;
    return true;
  } else {
    for (unsigned i = 0; i < T::size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
}

template <class T>
SmartPtr<Attr<T>> makeAttr(const T* value = nullptr) {
  SmartPtr<Attr<T>> a(new Attr<T>(BaseNode::CreateNew, nullptr));
  if (value) a->setValue(*value, nullptr, nullptr);
  return a;
}

// A fresh attribute of a value type given by its registered name ("int", "Mat4d<double>"...).
inline SmartPtr<Attribute> makeAttrByName(const std::wstring& typeName) {
  static const std::map<std::wstring, std::function<Attribute*()>> factory = {
#define YV_TEST_FACTORY(T, NAME) {NAME, [] { return static_cast<Attribute*>(new Attr<T>(BaseNode::CreateNew, nullptr)); }},
      YV_ATTR_VALUE_TYPES(YV_TEST_FACTORY) YV_ATTR_EXTRA_VALUE_TYPES(YV_TEST_FACTORY)
#undef YV_TEST_FACTORY
  };
  auto it = factory.find(typeName);
  return it == factory.end() ? SmartPtr<Attribute>() : SmartPtr<Attribute>(it->second());
}

// The attribute's block (writeTo, then the end-of-block line) as text.
inline std::string writeBlock(Attribute& a, WriteContextBase& ctx, int* code = nullptr) {
  std::ostringstream os;
  const int c = a.writeTo(os, &ctx);
  if (code) *code = c;
  ctx.outFormat(os).endBlock();
  return os.str();
}

// Reads a block from the start of the text.
inline int readBlock(Attribute& a, const std::string& text, ModelFormat::Format format = ModelFormat::TEXT) {
  std::istringstream is(text);
  ReadContextBase ctx(format);
  return a.readFrom(is, &ctx);
}

inline std::string utf8(const String& s) { return s.stringUTF8(); }

}  // namespace attrtest
