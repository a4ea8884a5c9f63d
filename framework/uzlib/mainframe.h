#pragma once
// The host's main window: an MDI frame that routes each command it receives (a posted
// WM_COMMAND, a toolbar button) from its command id to the command's dispatcher. Posted
// commands wait in the queue of the thread that created the window, the UI thread, and run
// when that thread dispatches its messages.
#include "platform/afxtoolbar.h"
#include "platform/export.h"
#include "uzlib/command.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API MainFrame : public CMDIFrameWndEx {
 public:
  MainFrame();
  ~MainFrame() override;

  // The main window, a top-level window (no parent).
  BOOL CreateMainWindow();

  // wParam is the command id (all 32 bits); the dispatcher bound to it runs with the
  // state context. TRUE when a dispatcher was found.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // The state context commands are run in: the current model context's, else the frame's
  // own.
  SmartPtr<StateContext> stateContext() const;

  // Test hook: commands routed so far.
  int routedCount() const noexcept { return routed_; }

 private:
  SmartPtr<StateContext> context_;
  int routed_ = 0;
};

// The framework's main window of the host: the window named at setSafeMainWnd while it
// lives, else null. Use on the UI thread.
UZ_API CWnd* getSafeMainWnd();
UZ_API void setSafeMainWnd(CWnd* window);

}  // namespace uZv7m5p1i3199t0
