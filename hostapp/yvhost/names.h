#pragma once
// The host is a client of the framework and the base library: their names are its own.
#include "yvbase/namespaces.h"

namespace yvhost {
using namespace ::YV_1_1;
}  // namespace yvhost
