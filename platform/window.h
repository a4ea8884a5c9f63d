#pragma once
// The retained window model under MFC's class names: a CWnd object owns at most one window
// (named by an HWND from the handle table), windows form a tree by parent, and messages
// posted to a window wait in the queue of the thread that created it until that thread
// dispatches them. Window objects are used on the thread that created their window;
// handles, PostMessageW and IsWindow may be used from any thread.
//
// A window has a rectangle in its parent's client coordinates (a top-level window: in
// screen coordinates), a non-client frame by its style (WS_BORDER 1 pixel,
// WS_EX_CLIENTEDGE 2, a caption 23 and a modal frame 3), a text, a font, a visible and an
// enabled flag. SendMessageW runs the window's WindowProc at once. Commands from child
// controls are reflected to the control first (OnChildNotify, the ON_CONTROL_REFLECT
// entries of its message map), then handled by the parent's message map.
//
// Painting: Invalidate marks a window, UpdateWindow paints a marked one at once, and
// renderWindow paints a window and its visible children onto a canvas (platform/drawing.h)
// in the order of creation, each clipped to its parent's client area: WM_ERASEBKGND, then
// WM_PAINT, with the window's paint context (CPaintDC) on the canvas.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/gdi.h"
#include "platform/icon.h"
#include "platform/win32types.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(low) & 0xFFFF) |
                             ((static_cast<std::uint32_t>(high) & 0xFFFF) << 16));
}

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_USER = 0x0400;
// MFC's offset for notifications reflected to the control that sent them.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// The control kinds of OnCtlColor (WM_CTLCOLORxxx - WM_CTLCOLORMSGBOX).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_DOWN = 0x28;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
constexpr DWORD DS_SETFONT = 0x0040u;
constexpr DWORD DS_MODALFRAME = 0x0080u;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

class CWnd;

// Message maps: command notifications by code and control id, and notifications reflected
// to the control that sent them. Handlers take no arguments.
using AFX_PMSG = void (CWnd::*)();
struct AFX_MSGMAP_ENTRY {
  UINT message;
  UINT code;
  UINT id;
  AFX_PMSG handler;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*base)();
  const AFX_MSGMAP_ENTRY* entries;
};

#define DECLARE_MESSAGE_MAP() \
 protected: \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() { \
    using ThisClass [[maybe_unused]] = theClass; /* an empty map names no handler */ \
    using TheBaseClass = baseClass; \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP() \
  { 0, 0, 0, nullptr } \
  } \
  ; \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map; \
  }
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)
#define ON_CONTROL_REFLECT(code, memberFxn) \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, static_cast<AFX_PMSG>(&ThisClass::memberFxn)},

class PLATFORM_API CWnd {
 public:
  CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  // Destroys the window when there still is one.
  virtual ~CWnd();

  // Makes the window of this object: a child of `parent` (a top-level window when null)
  // with the style, rectangle and control id. FALSE when the object has a window already,
  // when the parent has none, or when a test made creation fail.
  virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id);
  BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
  // Destroys the children's windows, then this one; its handle then names nothing.
  // FALSE when the object has no window.
  virtual BOOL DestroyWindow();
  // Takes over the window of another object (DDX_Control): this object then owns it, the
  // handle names it, and the other object is left without a window. FALSE when this
  // object has a window or the handle names none.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  // Handles a message sent or dispatched to the window.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT SendMessageW(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // A command (WM_COMMAND). A control's notification is offered to the control first
  // (reflection), then to this window's message map. TRUE when it was handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // A notification this control sent to its parent, offered back to it; TRUE when handled.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual const AFX_MSGMAP* GetMessageMap() const;

  HWND GetSafeHwnd() const noexcept { return hwnd_.load(std::memory_order_acquire); }
  CWnd* GetParent() const noexcept { return parent_; }
  DWORD GetStyle() const noexcept { return style_; }
  DWORD GetExStyle() const noexcept { return exStyle_; }
  void ModifyStyle(DWORD remove, DWORD add) noexcept { style_ = (style_ & ~remove) | add; }
  UINT GetDlgCtrlID() const noexcept { return id_; }
  const std::wstring& GetWindowTextW() const noexcept { return text_; }
  void SetWindowTextW(const std::wstring& text);
  // The child with that control id, or null.
  CWnd* GetDlgItem(UINT id) const;
  const std::vector<CWnd*>& children() const noexcept { return children_; }
  // The thread that created the window (0 without one).
  DWORD ownerThread() const noexcept { return owner_; }

  // The window a top-level window belongs to (its dialog's parent); null when none or gone.
  CWnd* GetOwner() const;
  void SetOwner(CWnd* owner);

  // SW_HIDE clears WS_VISIBLE, any other command sets it. TRUE when it was visible before.
  BOOL ShowWindow(int command);
  // Visible itself and all its parents visible.
  BOOL IsWindowVisible() const;
  // TRUE when it was disabled before.
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowEnabled() const noexcept { return (style_ & WS_DISABLED) == 0; }

  // Geometry, in pixels.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  // The window in screen coordinates, frame included.
  void GetWindowRect(RECT* rect) const;
  // The client area: (0, 0, width, height) without the frame.
  void GetClientRect(RECT* rect) const;
  void ClientToScreen(POINT* point) const;
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void ScreenToClient(RECT* rect) const;
  // Centres a top-level window over its owner (or `alternate`), else over the screen.
  void CenterWindow(CWnd* alternate = nullptr);
  // The non-client frame's width on each side, by the style.
  RECT nonClientInsets() const;

  // WM_SETFONT / WM_GETFONT: the window keeps the handle, it does not own the font. A
  // window without one is drawn in the default GUI font.
  void SetFont(HFONT font, BOOL redraw = TRUE);
  HFONT GetFont() const noexcept { return font_; }

  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  // Paints the window now when it is marked; painting clears the marks of its subtree.
  void UpdateWindow();
  bool isInvalid() const noexcept { return invalid_; }
  // The paint context while the window model paints this window (CPaintDC); else null.
  HDC paintDC() const noexcept { return paintDC_; }

  // The object of a live window, or null (also for a handle whose window is gone).
  static CWnd* FromHandle(HWND hwnd);

 protected:
  // Handlers the base WindowProc calls. The defaults: WM_PAINT does nothing, a top-level
  // window erases with its WM_CTLCOLORDLG brush, OnCtlColor asks the control itself
  // (CtlColor, the reflected form) and falls back to the system colours.
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
  virtual HBRUSH CtlColor(CDC* dc, UINT kind);
  virtual void OnLButtonDown(UINT flags, POINT point);
  virtual void OnLButtonUp(UINT flags, POINT point);
  virtual void OnLButtonDblClk(UINT flags, POINT point);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnClose();
  // Called when this object takes over a window.
  virtual void PreSubclassWindow();

  static const AFX_MSGMAP* GetThisMessageMap();
  // The handler of the first matching entry of the map chain, or null.
  AFX_PMSG findHandler(UINT message, UINT code, UINT id) const;

 private:
  friend struct WindowPainter;
  void destroy();
  LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);

  std::atomic<HWND> hwnd_{nullptr};
  CWnd* parent_ = nullptr;
  std::vector<CWnd*> children_;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  UINT id_ = 0;
  DWORD owner_ = 0;
  std::wstring text_;
  RECT rect_;
  HFONT font_ = nullptr;
  HWND ownerWindow_ = nullptr;
  bool invalid_ = true;
  HDC paintDC_ = nullptr;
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

// The window as the screen shows it: a top-level window's client area, any other window
// with its frame; its visible children painted over it. Nothing for a window without a
// handle, a size outside 1..MaxImageSide, or missing fonts (drawing::fontProblem()).
PLATFORM_API std::optional<IconImage> renderWindow(CWnd& window);
// The same, written as a PNG file (complete or absent). False with the reason in problem.
PLATFORM_API bool renderWindowToPng(CWnd& window, const std::string& path, std::string* problem = nullptr);

// The virtual screen top-level windows are placed on.
constexpr RECT kScreen{0, 0, 1920, 1080};

}  // namespace yvplatform

namespace wndtest {
// The next n window creations fail.
PLATFORM_API void failNextCreates(int n);
}  // namespace wndtest
