#pragma once
// Finding an attribute of a framework container for the API: by name, by index (token),
// the typed test, the guard on attribute 1 of an Object, and the checked text form.
#include "attributes/attr.h"
#include "uzlib/attrcontainer.h"
#include "yvbase/string.h"

namespace YV_1_1::attrlookup {

// The token of the attribute whose text the API withholds on an Object.
constexpr unsigned kProtectedStringAttrToken = 1;

// The observer of that name (attribute, field or other), or null.
uZ::Observer* byName(uZ::AttrContainer& container, const String& name);
// The class attribute at that position, else the custom attribute at that token, or null
// (a negative index finds nothing).
uZ::Attribute* attributeAt(const uZ::AttrContainer& container, int index);
// The observer as an attribute, or null.
uZ::Attribute* asAttribute(uZ::Observer* observer);

// The observer as an Attr<F> (a CustAttr<F> is one), or null.
template <class F>
uZ::Attr<F>* asTyped(uZ::Observer* observer) {
  const uZClass* cls = observer ? observer->getClassType() : nullptr;
  return cls && cls->isDerivedFrom(uZ::Attr<F>::Class()) ? static_cast<uZ::Attr<F>*>(observer) : nullptr;
}

// Whether the guard on attribute 1 of an Object is on: without an application object, or
// when it answers a level above 0.
bool guardOn();
// The attribute is attribute 1 of the Object that holds it.
bool isProtected(const uZ::Attribute& attribute);
// The index is 1 and the container is an Object.
bool isProtectedIndex(const uZ::AttrContainer& container, int index);

// The value type's name of the attribute at that index: its class name less its five
// character head "Attr<" and its closing ">". False (type untouched) when there is no
// attribute, no class or a class name too short to hold a type name.
bool valueTypeName(const uZ::AttrContainer& container, int index, String& type);

// Whether the text reads whole as a value of the attribute's type: every component read,
// nothing but white space left over, a vector between its braces. The attribute is not
// touched.
bool readsWhole(const uZ::Attribute& attribute, const String& text);

}  // namespace YV_1_1::attrlookup
