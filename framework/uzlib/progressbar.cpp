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

ProgressBar::ProgressBar(const String& text, CWnd*, int, int, bool, const std::set<TaskToken>&) {
  ProgressBarControl* bar = ProgressBarControl::theBar();
  if (bar && bar->isGloballyBlocked()) return;
  if (std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder()) {
    responder->beginProgress(text.str());
    shown_ = true;
  }
}

ProgressBar::~ProgressBar() {
  if (!shown_) return;
  if (std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder()) responder->endProgress();
}

ProgressBar::ProgressBarControl::~ProgressBarControl() = default;

ProgressBar::ProgressBarControl* ProgressBar::ProgressBarControl::theBar() noexcept {
  if (!g_replaced.load(std::memory_order_acquire)) return &frameworkBar();
  return g_current.load(std::memory_order_acquire);
}

ProgressBar::ProgressBarControl* ProgressBar::ProgressBarControl::setTheBar(ProgressBarControl* bar) noexcept {
  ProgressBarControl* previous = theBar();
  g_current.store(bar, std::memory_order_release);
  g_replaced.store(true, std::memory_order_release);
  return previous;
}

void ProgressBar::ProgressBarControl::enterGlobalBlock() { blocks_.fetch_add(1, std::memory_order_acq_rel); }

void ProgressBar::ProgressBarControl::leaveGlobalBlock() {
  int n = blocks_.load(std::memory_order_acquire);
  while (n > 0 && !blocks_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
}

}  // namespace uZv7m5p1i3199t0
