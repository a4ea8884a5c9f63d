// The instances of the typed attribute templates for the vector value types, positions 19-27.
#include "attributes/attr_impl.h"

namespace uZv7m5p1i3199t0 {

YV_ATTR_VALUE_TYPES_19_27(YV_ATTR_INSTANCE)

}  // namespace uZv7m5p1i3199t0
