#pragma once
// The API's result code. Members that report success or failure return a YV_RESULT that
// the framework's converter gives for the outcome: YV_OK for success, YV_FAILED for a
// failure. Point reads also return 1 (no data, rectangle outside the scan) and 0x8001
// (point-data lock refused) directly.
#include <cstdint>

#include "yvbase/namespaces.h"

namespace YV_1_1 {

struct YVMessages {
  enum YV_RESULT : std::uint32_t {
    YV_OK = 0,
    YV_FAILED = 1,
    YV_POINT_LOCK_REFUSED = 0x8001,
  };
};

using YV_RESULT = YVMessages::YV_RESULT;

}  // namespace YV_1_1
