#pragma once
// The attribute value types, in their fixed order, as one list, and their default value.
//
// YV_ATTR_VALUE_TYPES(X) (include/yvattrvaluetypes.h, shared with the public API) expands
// X(type, name) for the 40 value types of AttrValueTypes; YV_ATTR_EXTRA_VALUE_TYPES(X) for
// the further value types the framework's own objects use (std::set<String>). Everything
// that must exist once per value type (explicit instantiations, typed API members, typed
// tests) is generated from these lists, so a type that is missing somewhere fails to
// compile or to link instead of being skipped.
//
// The name is the value type's part of the run-time class name: Attr<T> registers as
// "Attr<" name ">", NewValueInfo<T> as "NewValueInfo<" name ">". The public API passes a
// vector kind std::vector<E> as YVArray<E>; every other type travels as it is.
#include <cstddef>
#include <set>
#include <type_traits>
#include <vector>

#include "yvattrvaluetypes.h"
#include "yvbase/string.h"
#include "yvvaluetypes.h"

#define YV_ATTR_EXTRA_VALUE_TYPES(X) X(::std::set<::YV_1_1::String>, L"std::set<String>")

namespace uZv7m5p1i3199t0 {

template <class... Ts>
struct AttrTypeList {
  static constexpr std::size_t size = sizeof...(Ts);
};

namespace detail {
struct AttrTypeListEnd;
template <class Done, class... Rest>
struct DropListEnd;
template <class... Done>
struct DropListEnd<AttrTypeList<Done...>, AttrTypeListEnd> {
  using type = AttrTypeList<Done...>;
};
template <class... Done, class Head, class... Rest>
struct DropListEnd<AttrTypeList<Done...>, Head, Rest...> : DropListEnd<AttrTypeList<Done..., Head>, Rest...> {};
}  // namespace detail

#define YV_ATTR_TYPE_LIST_ITEM(T, NAME) T,
// The 40 value types of the public attribute API, in order.
using AttrValueTypes =
    detail::DropListEnd<AttrTypeList<>, YV_ATTR_VALUE_TYPES(YV_ATTR_TYPE_LIST_ITEM) detail::AttrTypeListEnd>::type;
// Every value type the framework instantiates: the 40 and the extra ones.
using AllAttrValueTypes =
    detail::DropListEnd<AttrTypeList<>, YV_ATTR_VALUE_TYPES(YV_ATTR_TYPE_LIST_ITEM)
                                            YV_ATTR_EXTRA_VALUE_TYPES(YV_ATTR_TYPE_LIST_ITEM) detail::AttrTypeListEnd>::type;
#undef YV_ATTR_TYPE_LIST_ITEM

static_assert(AttrValueTypes::size == 40);
static_assert(AllAttrValueTypes::size == 41);

namespace attrvalue {

template <class T>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {};

// The value a new attribute holds and an empty stream block resets to.
template <class T>
T defaultValue() {
  if constexpr (std::is_same_v<T, String>)
    return String::EMPTY;
  else
    return T{};  // zeros, false, empty; a scan point with its colour flag set
}

}  // namespace attrvalue

// The registered names of a value type (only the listed types have one).
template <class T>
struct AttrValueTypeName;

#define YV_ATTR_TYPE_NAME_ITEM(T, NAME)                                      \
  template <>                                                               \
  struct AttrValueTypeName<T> {                                             \
    static constexpr const wchar_t* name = NAME;                            \
    static constexpr const wchar_t* attrClassName = L"Attr<" NAME L">";     \
    static constexpr const wchar_t* infoClassName = L"NewValueInfo<" NAME L">"; \
  };
YV_ATTR_VALUE_TYPES(YV_ATTR_TYPE_NAME_ITEM)
YV_ATTR_EXTRA_VALUE_TYPES(YV_ATTR_TYPE_NAME_ITEM)
#undef YV_ATTR_TYPE_NAME_ITEM

}  // namespace uZv7m5p1i3199t0
