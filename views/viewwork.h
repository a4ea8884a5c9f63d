#pragma once
// Work of the views that runs on worker threads after the call that started it returned
// (the removal of an app drawable's scene object). Each piece holds a detached pass of this
// gate, which is never closed: an app's deactivation drains it (with the app's own gate)
// before the app's library closes, and so does the library's own unload.
#include "platform/callgate.h"

namespace YV_1_1 {

yvplatform::CallGate& pendingViewWork();

}  // namespace YV_1_1
