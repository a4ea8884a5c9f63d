// The instances of the typed attribute templates for the scalar and composite value types,
// positions 1-18 of the value type list.
#include "attributes/attr_impl.h"

namespace uZv7m5p1i3199t0 {

YV_ATTR_VALUE_TYPES_1_18(YV_ATTR_INSTANCE)

}  // namespace uZv7m5p1i3199t0
