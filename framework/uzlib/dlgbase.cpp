#include "uzlib/dlgbase.h"

#include <atomic>

namespace uZv7m5p1i3199t0 {
namespace {
constinit std::atomic<int> g_blocks{0};
}

DlgBaseBlock::DlgBaseBlock() noexcept { g_blocks.fetch_add(1, std::memory_order_acq_rel); }
DlgBaseBlock::~DlgBaseBlock() { g_blocks.fetch_sub(1, std::memory_order_acq_rel); }
int DlgBaseBlock::blockCount() noexcept { return g_blocks.load(std::memory_order_acquire); }

}  // namespace uZv7m5p1i3199t0
