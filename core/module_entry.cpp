// Start-up and shut-down of the interfaces library. Every static initialiser of the module
// lives in this file, in its fixed order, and the file ends with the module-entry object.
#include "platform/export.h"
#include "platform/module.h"
#include "yvbase/module.h"

namespace YV_1_1 {

Module& theModule() {
  static Module module;
  return module;
}

}  // namespace YV_1_1

extern "C" YV_API int yvModuleAttachStatus() { return 1; }
