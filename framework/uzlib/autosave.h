#pragma once
// Auto-save blocking: while an AutoSaveBlocker lives, the framework does not auto-save.
#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace uZv7m5p1i3199t0 {

class UZ_API AutoSaveBlocker {
 public:
  AutoSaveBlocker() noexcept;
  AutoSaveBlocker(const AutoSaveBlocker&) = delete;
  AutoSaveBlocker& operator=(const AutoSaveBlocker&) = delete;
  ~AutoSaveBlocker();

  // Blockers alive in the process.
  static int blockCount() noexcept;
  static bool autoSaveBlocked() noexcept { return blockCount() > 0; }
};

}  // namespace uZv7m5p1i3199t0
