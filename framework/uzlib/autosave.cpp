/*
 * Counts living blockers in one process-wide atomic, so overlapping blockers, also on different
 * threads, keep blocking until the last is destroyed.
 */
#include "uzlib/autosave.h"

#include <atomic>

namespace uZv7m5p1i3199t0 {
namespace {
constinit std::atomic<int> g_blockers{0};
}

AutoSaveBlocker::AutoSaveBlocker() noexcept { g_blockers.fetch_add(1, std::memory_order_acq_rel); }
AutoSaveBlocker::~AutoSaveBlocker() { g_blockers.fetch_sub(1, std::memory_order_acq_rel); }
int AutoSaveBlocker::blockCount() noexcept { return g_blockers.load(std::memory_order_acquire); }

}  // namespace uZv7m5p1i3199t0
