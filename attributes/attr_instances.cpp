// The one instance of each typed attribute template per value type.
#include "attributes/attr_impl.h"

namespace uZv7m5p1i3199t0 {

#define YV_ATTR_INSTANCE(T, NAME)   \
  template class AttrVal<T>;        \
  template class NewValueInfo<T>;   \
  template class Attr<T>;           \
  template class CustAttr<T>;
YV_ATTR_VALUE_TYPES(YV_ATTR_INSTANCE)
YV_ATTR_EXTRA_VALUE_TYPES(YV_ATTR_INSTANCE)
#undef YV_ATTR_INSTANCE

const String& attrStringValue(const Attribute* attribute) {
  return Attr<String>::valueOrDefault(attrvalue::typedAttr<String>(attribute));
}

}  // namespace uZv7m5p1i3199t0
