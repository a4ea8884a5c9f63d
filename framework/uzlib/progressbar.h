#pragma once
// Progress bars. A ProgressBar shows its text through the user responder
// (platform/userinteraction.h) from its construction to its destruction. ProgressBarControl
// is the process's progress-bar controller; a global block keeps every progress bar from
// showing while it is held.
#include <atomic>
#include <set>

#include "platform/export.h"
#include "yvbase/namespaces.h"
#include "yvbase/string.h"

class CWnd;

namespace uZv7m5p1i3199t0 {

class UZ_API ProgressBar {
 public:
  using TaskToken = unsigned;
  static const std::set<TaskToken> NULL_TOKENS;

  // parent, the two integers, the flag and the tokens are kept for the call shape.
  ProgressBar(const String& text, CWnd* parent, int first, int last, bool modal, const std::set<TaskToken>& tokens);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();
  bool isShown() const noexcept { return shown_; }

  class UZ_API ProgressBarControl {
   public:
    ProgressBarControl() noexcept = default;
    ProgressBarControl(const ProgressBarControl&) = delete;
    ProgressBarControl& operator=(const ProgressBarControl&) = delete;
    virtual ~ProgressBarControl();

    // The current controller: the framework's own one unless replaced; may be null.
    static ProgressBarControl* theBar() noexcept;
    // Makes another controller (or none) current and returns the previous one. The
    // caller keeps the new controller alive while it is current.
    static ProgressBarControl* setTheBar(ProgressBarControl* bar) noexcept;

    // Global blocks nest; progress bars stay hidden while the count is above 0.
    virtual void enterGlobalBlock();
    virtual void leaveGlobalBlock();
    int globalBlockCount() const noexcept { return blocks_.load(std::memory_order_acquire); }
    bool isGloballyBlocked() const noexcept { return globalBlockCount() > 0; }

   private:
    std::atomic<int> blocks_{0};
  };

 private:
  bool shown_ = false;
};

}  // namespace uZv7m5p1i3199t0
