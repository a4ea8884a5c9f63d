#pragma once
// The typed members of YVAttrContainer, instantiated once per value type in the
// attrcontainer_instances*.cpp files (and nowhere else: the public header declares them
// only, so another type fails to link).
#include <type_traits>
#include <vector>

#include "attrcontainer/attrlookup.h"
#include "attrcontainer/callframe.h"
#include "yvattrcontainer.h"

namespace YV_1_1::typedaccess {

// The framework value type of an API type: YVArray<E> travels as std::vector<E>.
template <class T>
struct Framework {
  using type = T;
  static const T& from(const T& value) { return value; }
  static void to(const T& value, T& out) { out = value; }
};
template <class E>
struct Framework<YVArray<E>> {
  using type = std::vector<E>;
  // Element i from the array's element i (texts share their body).
  static type from(const YVArray<E>& array) {
    type v(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) v[i] = array[i];
    return v;
  }
  // Through the array's own resize, so that the app's code allocates and frees its storage.
  static void to(const type& v, YVArray<E>& out) {
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  }
};

template <class T>
using F = typename Framework<T>::type;

// The framework's form of a value to store: a copy for arrays (made before the lock), the
// value itself otherwise.
template <class T>
using Stored = std::conditional_t<std::is_same_v<F<T>, T>, const T&, F<T>>;

inline YV_RESULT result(bool ok) { return AttrCallFrame::result(ok); }

// The text of an attribute found (the guard is the caller's).
inline bool getText(uZ::Attribute* attribute, String& value) {
  if (!attribute) return false;
  value = attribute->valueToString();
  return true;
}

// Assigning a text: only a text that reads whole is stored, otherwise nothing changes.
inline bool setText(uZ::Attribute* attribute, const String& text) {
  if (!attribute || !attrlookup::readsWhole(*attribute, text)) return false;
  attribute->assignFrom(text, nullptr, nullptr);
  return true;
}

template <class T>
bool getTyped(uZ::Observer* found, T& value) {
  uZ::Attr<F<T>>* attribute = attrlookup::asTyped<F<T>>(found);
  if (!attribute) return false;
  Framework<T>::to(attribute->valueHolder()->value, value);
  return true;
}

template <class T>
bool setTyped(uZ::Observer* found, const F<T>& value) {
  uZ::Attr<F<T>>* attribute = attrlookup::asTyped<F<T>>(found);
  // A change that a to-change observer refuses is a failure.
  return attribute && attribute->trySetValue(value, nullptr, nullptr);
}

}  // namespace YV_1_1::typedaccess

namespace YV_1_1 {

template <class T>
YV_RESULT YVAttrContainer::addCustomAttribute(const String& name, const T& value) {
  using namespace typedaccess;
  typedaccess::Stored<T> stored = Framework<T>::from(value);  // before the lock
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return result(false);
  SmartPtr<uZ::Attr<F<T>>> attribute(new uZ::CustAttr<F<T>>(BaseNode::CreateNew, nullptr));
  attribute->setValue(stored, nullptr, nullptr);  // still in no container: nobody to ask
  return result(frame.container()->addAttribute(attribute.get(), name));
}

template <class T>
YV_RESULT YVAttrContainer::getAttribute(const String& name, T& value) const {
  using namespace typedaccess;
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return result(false);
  uZ::Observer* found = attrlookup::byName(*frame.container(), name);
  if constexpr (std::is_same_v<T, String>) {
    uZ::Attribute* attribute = attrlookup::asAttribute(found);
    // A withheld text is a failure: nothing was read.
    if (attribute && attrlookup::guardOn() && attrlookup::isProtected(*attribute)) return result(false);
    return result(getText(attribute, value));
  } else {
    return result(getTyped(found, value));
  }
}

template <class T>
YV_RESULT YVAttrContainer::getAttribute(int index, T& value) const {
  using namespace typedaccess;
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return result(false);
  if constexpr (std::is_same_v<T, String>) {
    if (attrlookup::isProtectedIndex(*frame.container(), index)) return result(false);
    return result(getText(attrlookup::attributeAt(*frame.container(), index), value));
  } else {
    return result(getTyped(attrlookup::attributeAt(*frame.container(), index), value));
  }
}

template <class T>
YV_RESULT YVAttrContainer::setAttribute(const String& name, const T& value) {
  using namespace typedaccess;
  if constexpr (std::is_same_v<T, String>) {
    AttrCallFrame frame(*impl_, AttrCallFrame::Current::Make, AttrCallFrame::ModuleState::App);
    if (!frame.container()) return result(false);
    uZ::Attribute* attribute = attrlookup::asAttribute(attrlookup::byName(*frame.container(), name));
    if (attribute && attrlookup::guardOn() && attrlookup::isProtected(*attribute)) return result(false);
    return result(setText(attribute, value));
  } else {
    typedaccess::Stored<T> stored = Framework<T>::from(value);  // before the lock
    AttrCallFrame frame(*impl_, AttrCallFrame::Current::Make);
    if (!frame.container()) return result(false);
    return result(setTyped<T>(attrlookup::byName(*frame.container(), name), stored));
  }
}

template <class T>
YV_RESULT YVAttrContainer::setAttribute(int index, const T& value) {
  using namespace typedaccess;
  if constexpr (std::is_same_v<T, String>) {
    AttrCallFrame frame(*impl_, AttrCallFrame::Current::Make, AttrCallFrame::ModuleState::App);
    if (!frame.container()) return result(false);
    if (attrlookup::guardOn() && attrlookup::isProtectedIndex(*frame.container(), index)) return result(false);
    return result(setText(attrlookup::attributeAt(*frame.container(), index), value));
  } else {
    typedaccess::Stored<T> stored = Framework<T>::from(value);  // before the lock
    AttrCallFrame frame(*impl_, AttrCallFrame::Current::Make);
    if (!frame.container()) return result(false);
    return result(setTyped<T>(attrlookup::attributeAt(*frame.container(), index), stored));
  }
}

// One instance of each typed member for a value type of the list.
#define YV_ATTRCONTAINER_INSTANCE(FT, NAME) \
  template YV_API YV_RESULT YVAttrContainer::addCustomAttribute<ApiAttrValueT<FT>>(const String&, \
                                                                                   const ApiAttrValueT<FT>&); \
  template YV_API YV_RESULT YVAttrContainer::getAttribute<ApiAttrValueT<FT>>(const String&, ApiAttrValueT<FT>&) const; \
  template YV_API YV_RESULT YVAttrContainer::getAttribute<ApiAttrValueT<FT>>(int, ApiAttrValueT<FT>&) const; \
  template YV_API YV_RESULT YVAttrContainer::setAttribute<ApiAttrValueT<FT>>(const String&, const ApiAttrValueT<FT>&); \
  template YV_API YV_RESULT YVAttrContainer::setAttribute<ApiAttrValueT<FT>>(int, const ApiAttrValueT<FT>&);

}  // namespace YV_1_1
