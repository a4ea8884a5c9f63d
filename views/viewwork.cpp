#include "views/viewwork.h"

namespace YV_1_1 {

yvplatform::CallGate& pendingViewWork() {
  static yvplatform::CallGate gate;  // forced at start-up (core/module_entry.cpp)
  return gate;
}

}  // namespace YV_1_1
