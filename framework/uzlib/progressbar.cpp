/*
 * Connects pieces of long work to the one current progress controller. A bar picks its controller
 * once, when it begins, and reports to it only while that controller is still current. The
 * controller pointer, its replaced flag and the block count are atomics, so no mutex is needed.
 */
#include "uzlib/progressbar.h"

#include "platform/userinteraction.h"

namespace uZv7m5p1i3199t0 {
namespace {

ProgressBar::ProgressBarControl& frameworkBar() {
  static auto* bar = new ProgressBar::ProgressBarControl();  // lives as long as the process
  return *bar;
}

constinit std::atomic<ProgressBar::ProgressBarControl*> g_current{nullptr};
constinit std::atomic<bool> g_replaced{false};

}  // namespace

ProgressBar::ProgressBarControl::~ProgressBarControl() = default;

// The separate flag tells "never replaced" from "replaced by none": only the first falls back to
// the framework's bar, the second returns null.
ProgressBar::ProgressBarControl* ProgressBar::ProgressBarControl::theBar() noexcept {
  if (!g_replaced.load(std::memory_order_acquire)) return &frameworkBar();
  return g_current.load(std::memory_order_acquire);
}

ProgressBar::ProgressBarControl* ProgressBar::ProgressBarControl::setTheBar(ProgressBarControl* bar) noexcept {
  ProgressBarControl* previous = theBar();
  // The pointer is stored before the flag, so a thread that sees the flag set does not read the
  // initial null.
  g_current.store(bar, std::memory_order_release);
  g_replaced.store(true, std::memory_order_release);
  return previous;
}

void ProgressBar::ProgressBarControl::enterGlobalBlock() { blocks_.fetch_add(1, std::memory_order_acq_rel); }

// Never takes the count below 0: a leave without an enter does nothing. When another thread
// changes the count first, the exchange reloads n and the loop tests it again.
void ProgressBar::ProgressBarControl::leaveGlobalBlock() {
  int n = blocks_.load(std::memory_order_acquire);
  while (n > 0 && !blocks_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
}

void ProgressBar::ProgressBarControl::barBegan(const ProgressBar& bar) {
  if (std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder())
    responder->beginProgress(bar.text().str());
}

void ProgressBar::ProgressBarControl::barMoved(const ProgressBar&) {}

void ProgressBar::ProgressBarControl::barEnded(const ProgressBar&) {
  if (std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder()) responder->endProgress();
}

ProgressBar::ProgressBar(const String& text, std::uint64_t total, Unit unit)
    : text_(text), total_(total), unit_(unit), control_(ProgressBarControl::theBar()) {
  // Decided once: a bar that begins under a block stays hidden after the block ends.
  if (control_ && control_->isGloballyBlocked()) control_ = nullptr;
  if (control_) control_->barBegan(*this);
}

ProgressBar::ProgressBar(const String& text, CWnd*, int, int, bool, const std::set<TaskToken>&)
    : ProgressBar(text, 0) {}

ProgressBar::~ProgressBar() {
  if (ProgressBarControl* control = shownOn()) control->barEnded(*this);
}

ProgressBar::ProgressBarControl* ProgressBar::shownOn() const noexcept {
  // A controller that is no longer current may be gone: leave it alone.
  return control_ && control_ == ProgressBarControl::theBar() ? control_ : nullptr;
}

void ProgressBar::setPosition(std::uint64_t done) {
  // Stored before the controller is told, since barMoved reads it through position(); a hidden bar
  // keeps its position too.
  position_.store(done, std::memory_order_release);
  ProgressBarControl* control = shownOn();
  if (control && !control->isGloballyBlocked()) control->barMoved(*this);
}

}  // namespace uZv7m5p1i3199t0
