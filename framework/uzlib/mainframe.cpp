/*
 * Turns command ids into dispatcher runs in the current state context, and remembers the host's
 * main window as an atomic handle instead of a CWnd pointer.
 */
#include "uzlib/mainframe.h"

#include <atomic>

#include "uzlib/modelcontext.h"
#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {
namespace {
std::atomic<HWND> g_mainWnd{nullptr};
}  // namespace

MainFrame::MainFrame() : context_(new StateContext) {}

MainFrame::~MainFrame() {
  HWND own = GetSafeHwnd();
  // Clears the handle only if it is still this frame's, so a window registered later stays.
  if (own) g_mainWnd.compare_exchange_strong(own, nullptr);
}

BOOL MainFrame::CreateMainWindow() { return Create(L"MDIFrame", L"", WS_VISIBLE, RECT{}, nullptr, 0); }

BOOL MainFrame::OnCommand(WPARAM wParam, LPARAM) {
  CommandRef command = UIDispatcher::lockCommand(static_cast<unsigned>(wParam));
  if (!command) return FALSE;
  ++routed_;
  // The local reference keeps the context alive if the command replaces it or switches models.
  const SmartPtr<StateContext> context = stateContext();
  command->execute(*context);
  return TRUE;
}

SmartPtr<StateContext> MainFrame::stateContext() const {
  if (Models::list) {
    if (SmartPtr<ModelContext> current = Models::list->context(Models::CurrentContext)) {
      if (SmartPtr<StateContext> own = current->getStateContext()) return own;
    }
  }
  return context_;
}

CWnd* getSafeMainWnd() { return CWnd::FromHandle(g_mainWnd.load(std::memory_order_acquire)); }

void setSafeMainWnd(CWnd* window) { g_mainWnd.store(window ? window->GetSafeHwnd() : nullptr, std::memory_order_release); }

}  // namespace uZv7m5p1i3199t0
