#pragma once
// The entry points of the attribute test app (built against the public headers alone).
#include "yvattrcontainer.h"

namespace attrapp {

// The five typed members for one API value type, called from the app's code.
template <class T>
struct Ops {
  YV_1_1::YV_RESULT (*add)(YV_1_1::YVAttrContainer&, const YV_1_1::String&, const T&);
  YV_1_1::YV_RESULT (*getByName)(const YV_1_1::YVAttrContainer&, const YV_1_1::String&, T&);
  YV_1_1::YV_RESULT (*getByIndex)(const YV_1_1::YVAttrContainer&, int, T&);
  YV_1_1::YV_RESULT (*setByName)(YV_1_1::YVAttrContainer&, const YV_1_1::String&, const T&);
  YV_1_1::YV_RESULT (*setByIndex)(YV_1_1::YVAttrContainer&, int, const T&);
};

// extern "C" const void* attrapp_ops(int position): the Ops of the value type at that
// position (0 to 39) of the value type list, null past it.
using OpsFn = const void* (*)(int position);

// extern "C" int attrapp_hammer(YVAttrContainer&, int thread, int rounds): adds
// "t<thread>_<k>" = k and sets "counter<thread>" (a double the caller added) to k for
// each round, reading each back; 0 when every call succeeded and read back what it wrote.
using HammerFn = int (*)(YV_1_1::YVAttrContainer&, int thread, int rounds);

}  // namespace attrapp
