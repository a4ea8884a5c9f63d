#pragma once
// Progress bars. ProgressBarControl is the process's progress-bar controller; a global
// block keeps every progress bar from showing while it is held. A ProgressBar is one piece
// of long work (an import, a load, packing, an installation): while it lives, the
// controller that was current when it began is told of its position. The framework's own
// controller shows a bar's text through the user responder (platform/userinteraction.h);
// a host replaces the controller to show more (the terminal's progress line).
#include <atomic>
#include <cstdint>
#include <set>

#include "platform/export.h"
#include "yvbase/namespaces.h"
#include "yvbase/string.h"

class CWnd;

namespace uZv7m5p1i3199t0 {

class UZ_API ProgressBar {
 public:
  // What the position counts (a controller shows bytes as a data rate).
  enum class Unit { Items, Bytes };
  using TaskToken = unsigned;
  static const std::set<TaskToken> NULL_TOKENS;

  // Begins the work on the current controller. total 0: the end is not known.
  ProgressBar(const String& text, std::uint64_t total, Unit unit = Unit::Items);
  // The dialog form: parent, the two integers, the flag and the tokens are kept for the
  // call shape; the end is not known.
  ProgressBar(const String& text, CWnd* parent, int first, int last, bool modal, const std::set<TaskToken>& tokens);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  // Ends the work (on the controller it began on, while that one is still current).
  ~ProgressBar();

  // Cheap: callers report as often as they like, the controller decides what it shows.
  // Any thread.
  void setPosition(std::uint64_t done);

  const String& text() const noexcept { return text_; }
  std::uint64_t total() const noexcept { return total_; }
  std::uint64_t position() const noexcept { return position_.load(std::memory_order_acquire); }
  Unit unit() const noexcept { return unit_; }
  // Whether a controller took the bar (none was blocked or missing when it began).
  bool isShown() const noexcept { return control_ != nullptr; }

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

    // A bar began, moved, ended. Called on the thread of the work, never while globally
    // blocked (a bar that began blocked stays hidden). The framework's own controller hands
    // the beginning and the end to the user responder and shows no position. Bars may nest
    // and run on several threads at once.
    virtual void barBegan(const ProgressBar& bar);
    virtual void barMoved(const ProgressBar& bar);
    virtual void barEnded(const ProgressBar& bar);

   private:
    std::atomic<int> blocks_{0};
  };

 private:
  // The controller that shows this bar while it is still current, else null.
  ProgressBarControl* shownOn() const noexcept;

  String text_;
  std::uint64_t total_;
  Unit unit_;
  std::atomic<std::uint64_t> position_{0};
  ProgressBarControl* control_;  // null: hidden
};

}  // namespace uZv7m5p1i3199t0
