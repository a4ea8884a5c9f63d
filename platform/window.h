#pragma once
// The retained window model under MFC's class names: a CWnd object owns at most one window
// (named by an HWND from the handle table), windows form a tree by parent, and messages
// posted to a window wait in the queue of the thread that created it until that thread
// dispatches them. Window objects are used on the thread that created their window;
// handles, PostMessageW and IsWindow may be used from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_COMMAND = 0x0111;

constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

class PLATFORM_API CWnd {
 public:
  CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  // Destroys the window when there still is one.
  virtual ~CWnd();

  // Makes the window of this object: a child of `parent` (a top-level window when null)
  // with the style and control id. FALSE when the object has a window already, when the
  // parent has none, or when a test made creation fail.
  virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id);
  // Destroys the children's windows, then this one; its handle then names nothing.
  // FALSE when the object has no window.
  virtual BOOL DestroyWindow();
  // Handles a message dispatched to the window. The base passes WM_COMMAND to OnCommand.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A command for this window; TRUE when it was handled. The base handles nothing.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  HWND GetSafeHwnd() const noexcept { return hwnd_.load(std::memory_order_acquire); }
  CWnd* GetParent() const noexcept { return parent_; }
  DWORD GetStyle() const noexcept { return style_; }
  UINT GetDlgCtrlID() const noexcept { return id_; }
  const std::wstring& GetWindowTextW() const noexcept { return text_; }
  // The child with that control id, or null.
  CWnd* GetDlgItem(UINT id) const;
  const std::vector<CWnd*>& children() const noexcept { return children_; }
  // The thread that created the window (0 without one).
  DWORD ownerThread() const noexcept { return owner_; }

  // SW_HIDE clears WS_VISIBLE, any other command sets it. TRUE when it was visible before.
  BOOL ShowWindow(int command);
  // Visible itself and all its parents visible.
  BOOL IsWindowVisible() const;

  // The object of a live window, or null (also for a handle whose window is gone).
  static CWnd* FromHandle(HWND hwnd);

 private:
  void destroy();

  std::atomic<HWND> hwnd_{nullptr};
  CWnd* parent_ = nullptr;
  std::vector<CWnd*> children_;
  DWORD style_ = 0;
  UINT id_ = 0;
  DWORD owner_ = 0;
  std::wstring text_;
};

// True while the handle names a window.
PLATFORM_API BOOL IsWindow(HWND hwnd);

// Puts the message in the queue of the thread that created the window and returns at once.
// FALSE when the handle names no window.
PLATFORM_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace yvplatform {

// Dispatches the messages that wait in the calling thread's queue (those posted before the
// call; later ones wait for the next call) to their windows' WindowProc. A message whose
// window is gone is dropped. Returns how many were dispatched.
PLATFORM_API std::size_t dispatchPostedMessages();

// Messages waiting in a thread's queue.
PLATFORM_API std::size_t postedMessageCount(DWORD threadId);

// Called (outside every lock) after a message was posted to that thread's queue, so that
// the thread's loop knows to dispatch. Replaces the thread's waker; answers a cookie for
// removing it again.
PLATFORM_API std::uint64_t setPostedMessageWaker(DWORD threadId, std::function<void()> waker);
// Removes the thread's waker if it is still the one set with that cookie (thread ids are
// reused: a newer waker for the same id stays).
PLATFORM_API void removePostedMessageWaker(DWORD threadId, std::uint64_t cookie);

}  // namespace yvplatform

namespace wndtest {
// The next n window creations fail.
PLATFORM_API void failNextCreates(int n);
}  // namespace wndtest
