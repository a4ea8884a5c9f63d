// The instances of the typed attribute templates for String, the 64-bit integers and bool
// (positions 37-40) and for the framework's further value types.
#include "attributes/attr_impl.h"

namespace uZv7m5p1i3199t0 {

YV_ATTR_VALUE_TYPES_37_40(YV_ATTR_INSTANCE)
YV_ATTR_EXTRA_VALUE_TYPES(YV_ATTR_INSTANCE)

const String& attrStringValue(const Attribute* attribute) {
  return Attr<String>::valueOrDefault(attrvalue::typedAttr<String>(attribute));
}

}  // namespace uZv7m5p1i3199t0
