#include "host/appcall.h"

#include "core/module_globals.h"
#include "uzlib/models.h"

namespace YV_1_1 {

void logAppThrew(const wchar_t* who, const char* text) noexcept {
  try {
    String line(who);
    line << " threw: " << (text != nullptr ? text : "an exception of no standard type");
    theModels()->appendLogMsgExt(line, uZ::Models::kLogLevelInfo, "appcall", __LINE__, nullptr);
  } catch (...) {
    // Out of memory while telling of it: the app's failure stays unlogged, the host goes on.
  }
}

}  // namespace YV_1_1
