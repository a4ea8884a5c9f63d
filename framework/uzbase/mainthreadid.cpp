/*
 * Constant initialisation puts the 0 in place before any dynamic initialiser runs.
 */
#include "uzbase/mainthreadid.h"

namespace uZv7m5p1i3199t0 {

constinit std::atomic<DWORD> MainThreadIdContainer::mainThreadID{0};

}  // namespace uZv7m5p1i3199t0
