#pragma once
// The 40 attribute value types, in their fixed order, as one list. The framework's typed
// attributes and the public attribute API are both generated from it: YV_ATTR_VALUE_TYPES(X)
// expands X(type, name) with the framework value type (a vector kind as std::vector<E>) and
// the name of its run-time class part. The API passes a vector kind as YVArray<E>
// (ApiAttrValue below); every other type travels as it is.
#include <vector>

#include "yvarray.h"
#include "yvbase/string.h"
#include "yvvaluetypes.h"

// The list in four parts (positions 1-18, 19-27, 28-36 and 37-40), so that the instances of
// the parts can be compiled side by side; YV_ATTR_VALUE_TYPES is the whole list in order.
#define YV_ATTR_VALUE_TYPES_1_18(X) \
  X(signed char, L"signed char") \
  X(unsigned char, L"unsigned char") \
  X(short, L"short") \
  X(unsigned short, L"unsigned short") \
  X(int, L"int") \
  X(unsigned int, L"unsigned int") \
  X(double, L"double") \
  X(::YV_1_1::Mat4d<float>, L"Mat4d<float>") \
  X(::YV_1_1::Mat4d<double>, L"Mat4d<double>") \
  X(::YV_1_1::SVec2d<int>, L"SVec2d<int>") \
  X(::YV_1_1::SVec2d<float>, L"SVec2d<float>") \
  X(::YV_1_1::SVec2d<double>, L"SVec2d<double>") \
  X(::YV_1_1::SVec3d<unsigned short>, L"SVec3d<unsigned short>") \
  X(::YV_1_1::ScanPtColor<::YV_1_1::Vec3d<float>>, L"ScanPtColor<Vec3d<float>>") \
  X(::YV_1_1::Vec3d<float>, L"Vec3d<float>") \
  X(::YV_1_1::Vec3d<double>, L"Vec3d<double>") \
  X(::YV_1_1::Vec4d<float>, L"Vec4d<float>") \
  X(::YV_1_1::Vec4d<double>, L"Vec4d<double>")

#define YV_ATTR_VALUE_TYPES_19_27(X) \
  X(::std::vector<signed char>, L"std::vector<signed char>") \
  X(::std::vector<unsigned char>, L"std::vector<unsigned char>") \
  X(::std::vector<short>, L"std::vector<short>") \
  X(::std::vector<unsigned short>, L"std::vector<unsigned short>") \
  X(::std::vector<int>, L"std::vector<int>") \
  X(::std::vector<unsigned int>, L"std::vector<unsigned int>") \
  X(::std::vector<double>, L"std::vector<double>") \
  X(::std::vector<::YV_1_1::SVec2d<unsigned short>>, L"std::vector<SVec2d<unsigned short>>") \
  X(::std::vector<::YV_1_1::SVec2d<int>>, L"std::vector<SVec2d<int>>")

#define YV_ATTR_VALUE_TYPES_28_36(X) \
  X(::std::vector<::YV_1_1::SVec2d<float>>, L"std::vector<SVec2d<float>>") \
  X(::std::vector<::YV_1_1::SVec2d<double>>, L"std::vector<SVec2d<double>>") \
  X(::std::vector<::YV_1_1::ScanPtColor<::YV_1_1::Vec3d<float>>>, L"std::vector<ScanPtColor<Vec3d<float>>>") \
  X(::std::vector<::YV_1_1::Vec3d<float>>, L"std::vector<Vec3d<float>>") \
  X(::std::vector<::YV_1_1::Vec3d<double>>, L"std::vector<Vec3d<double>>") \
  X(::std::vector<::YV_1_1::Vec4d<double>>, L"std::vector<Vec4d<double>>") \
  X(::std::vector<::YV_1_1::String>, L"std::vector<String>") \
  X(::std::vector<long long>, L"std::vector<long long>") \
  X(::std::vector<unsigned long long>, L"std::vector<unsigned long long>")

#define YV_ATTR_VALUE_TYPES_37_40(X) \
  X(::YV_1_1::String, L"String") \
  X(long long, L"long long") \
  X(unsigned long long, L"unsigned long long") \
  X(bool, L"bool")

#define YV_ATTR_VALUE_TYPES(X) \
  YV_ATTR_VALUE_TYPES_1_18(X) YV_ATTR_VALUE_TYPES_19_27(X) YV_ATTR_VALUE_TYPES_28_36(X) YV_ATTR_VALUE_TYPES_37_40(X)

namespace YV_1_1 {

// The API type of a framework value type.
template <class F>
struct ApiAttrValue {
  using type = F;
};
template <class E>
struct ApiAttrValue<std::vector<E>> {
  using type = YVArray<E>;
};
template <class F>
using ApiAttrValueT = typename ApiAttrValue<F>::type;

}  // namespace YV_1_1
