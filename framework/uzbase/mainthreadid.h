#pragma once
// The id of the thread that counts as the UI thread (0 while none is known).
#include <atomic>

#include "platform/export.h"
#include "platform/win32types.h"
#include "yvbase/namespaces.h"

namespace uZv7m5p1i3199t0 {

struct UZ_API MainThreadIdContainer {
  // Written by whoever takes a thread as the UI thread, read from any thread.
  static std::atomic<DWORD> mainThreadID;
};

}  // namespace uZv7m5p1i3199t0
