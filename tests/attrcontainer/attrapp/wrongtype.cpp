// Asks for a value type that is not in the list (float): must not link.
#include "platform/export.h"
#include "yvattrcontainer.h"

extern "C" YV_VISIBLE int attrapp_wrong_type(YV_1_1::YVAttrContainer& c) {
  float f = 0;
  return static_cast<int>(c.getAttribute<float>(YV_1_1::String(L"x"), f));
}
