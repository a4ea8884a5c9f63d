#pragma once
// Dialog blocking: while a DlgBaseBlock lives, the framework opens no dialog.
#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace uZv7m5p1i3199t0 {

class UZ_API DlgBaseBlock {
 public:
  DlgBaseBlock() noexcept;
  DlgBaseBlock(const DlgBaseBlock&) = delete;
  DlgBaseBlock& operator=(const DlgBaseBlock&) = delete;
  ~DlgBaseBlock();

  // Blocks alive in the process.
  static int blockCount() noexcept;
  static bool dialogsBlocked() noexcept { return blockCount() > 0; }
};

}  // namespace uZv7m5p1i3199t0
