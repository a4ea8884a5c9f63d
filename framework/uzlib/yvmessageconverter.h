#pragma once
// Turns the framework's I/O codes into the API's result codes.
#include "platform/export.h"
#include "yvbase/namespaces.h"
#include "yvmessages.h"

namespace uZv7m5p1i3199t0 {

class UZ_API YVMessageConverter {
 public:
  // The converter; never null.
  static YVMessageConverter* the();

  // 0 gives YV_OK; every other code YV_FAILED.
  YV_RESULT convertIoToYvCode(int ioCode) const noexcept;
};

}  // namespace uZv7m5p1i3199t0
