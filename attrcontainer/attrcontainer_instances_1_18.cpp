// The typed members of YVAttrContainer for one part of the value type list.
#include "attrcontainer/typedaccess.h"

namespace YV_1_1 {
YV_ATTR_VALUE_TYPES_1_18(YV_ATTRCONTAINER_INSTANCE)
}  // namespace YV_1_1
