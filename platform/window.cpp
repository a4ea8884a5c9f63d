/*
 * Keeps a tree of windows in memory, delivers their messages and paints them onto a canvas.
 * CreateEx registers a window in the handle table and links it to its parent; from then on handles
 * are passed around and turned back into objects with FromHandle, which gives null once the window
 * is destroyed. Sent messages run WindowProc at once on the caller's thread, while posted ones
 * wait in the queue of the thread that created the window until it calls dispatchPostedMessages.
 * Painting sends WM_ERASEBKGND and WM_PAINT down the tree and lends each window a device context
 * meanwhile.
 */
#include "platform/window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/drawing.h"
#include "platform/handles.h"
#include "platform/sync.h"

namespace {

using yvplatform::HandleKind;
using yvplatform::HandleTable;

// How many of the next creations still have to fail; failNextCreates sets it and CreateEx counts
// it down.
std::atomic<int> g_failCreates{0};

std::uintptr_t handleValue(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

struct Posted {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct ThreadQueue {
  std::deque<Posted> messages;
  std::function<void()> waker;
  std::uint64_t wakerCookie = 0;
};

// One lock covers the queues of all threads, because a thread may post to another's window.
// Cookies start at 1, so a wakerCookie of 0 matches none that was handed out.
struct Queues {
  std::mutex lock;
  std::uint64_t nextCookie = 1;
  std::map<DWORD, ThreadQueue> byThread;
};

Queues& queues() {
  static Queues* q = new Queues;  // never destroyed: messages may be posted during exit
  return *q;
}

// Rectangles that don't overlap give an empty one, not a negative one: spans 0 to 10 and 20 to 30
// give left 20 and right 10, and right is then raised to 20.
RECT intersectRect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The colour counts just when GetObjectW reports exactly the size of a COLORREF; any other answer
// gives the fallback.
COLORREF brushColor(HBRUSH brush, COLORREF fallback) {
  COLORREF color = fallback;
  return GetObjectW(brush, sizeof color, &color) == sizeof color ? color : fallback;
}

constexpr int kCaptionHeight = 23;
constexpr int kModalFrame = 3;

}  // namespace

// Paints windows onto a canvas: each window's frame, then its client area (WM_ERASEBKGND,
// WM_PAINT), then its visible children in order of creation.
struct WindowPainter {
  yvplatform::drawing::Canvas& canvas;

  // `topLeft`: where the window's outer top-left corner lies on the canvas.
  void paint(CWnd& w, POINT topLeft, const RECT& clip, bool withFrame) {
    const RECT insets = w.nonClientInsets();
    const RECT outer{topLeft.x, topLeft.y, topLeft.x + (w.rect_.right - w.rect_.left),
                     topLeft.y + (w.rect_.bottom - w.rect_.top)};
    const RECT visible = intersectRect(clip, outer);
    // A window clipped away completely gets no paint messages, nor do its children, and it stays
    // marked invalid.
    if (isEmpty(visible)) return;
    if (withFrame) paintFrame(w, outer, visible);
    const POINT client{outer.left + insets.left, outer.top + insets.top};
    const RECT clientArea =
        intersectRect(visible, RECT{client.x, client.y, outer.right - insets.right, outer.bottom - insets.bottom});
    const HWND self = w.GetSafeHwnd();
    const HDC dc = yvplatform::createPaintDC(&canvas, client, clientArea);
    // While the two messages run, a CPaintDC made for this window picks this context up. It is
    // cleared before the context is deleted, so that no later CPaintDC gets a dead one.
    w.paintDC_ = dc;
    w.SendMessageW(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
    w.SendMessageW(WM_PAINT);
    w.paintDC_ = nullptr;
    yvplatform::deleteDC(dc);
    w.invalid_ = false;
    // Handles, not pointers: painting a window may change its children.
    std::vector<HWND> children;
    for (CWnd* child : w.children_) children.push_back(child->GetSafeHwnd());
    for (HWND h : children) {
      CWnd* child = CWnd::FromHandle(h);
      // An earlier sibling's painting may have destroyed this child or the parent itself, so both
      // are looked up again. Visibility is tested for children alone: the window that painting
      // starts from is drawn even when hidden.
      if (child == nullptr || CWnd::FromHandle(self) != &w || (child->style_ & WS_VISIBLE) == 0) continue;
      // A child's rectangle is relative to its parent's client area: with the client area at (11,
      // 21), a child at (5, 5) lands at (16, 26). Clipping to clientArea keeps it off the parent's
      // frame.
      paint(*child, POINT{client.x + child->rect_.left, client.y + child->rect_.top}, clientArea, true);
    }
  }

  void paintFrame(const CWnd& w, const RECT& outer, const RECT& visible) {
    canvas.pushClip(visible);
    // The frame is two pixels wide for a client edge and one for a border, which has to match
    // nonClientInsets, or the client area would overlap it.
    if (w.exStyle_ & WS_EX_CLIENTEDGE) {
      outline(outer, GetSysColor(COLOR_BTNSHADOW));
      outline(RECT{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1}, GetSysColor(COLOR_3DDKSHADOW));
    } else if (w.style_ & WS_BORDER) {
      outline(outer, RGB(100, 100, 100));
    }
    canvas.popClip();
  }

  void outline(const RECT& r, COLORREF c) {
    // Right and bottom are exclusive, so the last column and row lie at right - 1 and bottom - 1.
    canvas.fill(RECT{r.left, r.top, r.right, r.top + 1}, c);
    canvas.fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
    canvas.fill(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
    canvas.fill(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
  }
};

namespace {

// Paints the window's subtree as a top-level window shows it (client area only) or as a
// child does (with its frame).
std::unique_ptr<yvplatform::drawing::Canvas> paintOnCanvas(CWnd& window) {
  if (window.GetSafeHwnd() == nullptr) return nullptr;
  RECT outer;
  window.GetWindowRect(&outer);
  const RECT insets = window.nonClientInsets();
  const bool topLevel = window.GetParent() == nullptr;
  // A top-level window of 200 by 150 with insets of 4 at the sides and bottom and 27 at the top
  // gets a canvas of 192 by 119.
  const int width = topLevel ? outer.right - outer.left - insets.left - insets.right : outer.right - outer.left;
  const int height = topLevel ? outer.bottom - outer.top - insets.top - insets.bottom : outer.bottom - outer.top;
  std::unique_ptr<yvplatform::drawing::Canvas> canvas = yvplatform::drawing::Canvas::create(width, height);
  if (!canvas) return nullptr;
  WindowPainter painter{*canvas};
  // The negative offset puts the client area's corner at (0, 0), and the frame and caption fall
  // outside the canvas.
  const POINT topLeft = topLevel ? POINT{-insets.left, -insets.top} : POINT{0, 0};
  painter.paint(window, topLeft, RECT{0, 0, width, height}, !topLevel);
  return canvas;
}

}  // namespace

CWnd::CWnd() = default;

// A window object that goes out of scope takes its handle and those of its children with it. The
// child objects themselves are not deleted; they are left without a handle and may be created
// again.
CWnd::~CWnd() { destroy(); }

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
  return CreateEx(0, className, windowName, style, rect, parent, id);
}

// The class name is ignored: behaviour comes from the C++ type. Creation fails for an object that
// already has a handle and for a parent without one, and sends no message to the new window.
BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t*, const wchar_t* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
  if (GetSafeHwnd() != nullptr) return FALSE;
  if (parent != nullptr && parent->GetSafeHwnd() == nullptr) return FALSE;
  // A failed exchange reloads n, so threads that create windows at once take one failure each and
  // the count doesn't drop below zero. Calls refused above don't use one up.
  for (int n = g_failCreates.load(); n > 0;) {
    if (g_failCreates.compare_exchange_weak(n, n - 1)) return FALSE;
  }
  style_ = style;
  exStyle_ = exStyle;
  id_ = id;
  text_ = windowName ? windowName : L"";
  rect_ = rect;
  invalid_ = true;
  owner_ = yvplatform::GetCurrentThreadId();
  parent_ = parent;
  // Children are appended, so the list's order is the order of creation, in which they are painted
  // and searched.
  if (parent_) parent_->children_.push_back(this);
  // The handle is stored last, with release order, so that a thread that reads it with acquire
  // order also sees the fields set above.
  hwnd_.store(reinterpret_cast<HWND>(HandleTable::add(HandleKind::Window, this, nullptr, owner_)),
              std::memory_order_release);
  return TRUE;
}

void CWnd::destroy() {
  const HWND hwnd = GetSafeHwnd();
  if (hwnd == nullptr) return;
  // Children first; each one leaves this list as it goes.
  while (!children_.empty()) children_.back()->destroy();
  // The table entry goes first, so the handle stops resolving to this object; messages still
  // queued for it are dropped when their turn comes.
  HandleTable::remove(HandleKind::Window, handleValue(hwnd));
  hwnd_.store(nullptr, std::memory_order_release);
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
}

BOOL CWnd::DestroyWindow() {
  if (GetSafeHwnd() == nullptr) return FALSE;
  destroy();
  return TRUE;
}

// Moves a live window from one C++ object to this one under the same handle, so stored handles and
// queued messages now reach this object. The old object keeps no handle, parent or children, and
// its later destruction leaves the window alone. This object must not have a window yet.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  CWnd* old = FromHandle(hwnd);
  if (GetSafeHwnd() != nullptr || old == nullptr || old == this) return FALSE;
  parent_ = std::exchange(old->parent_, nullptr);
  // Replaced in place, so the window keeps its position in the painting order.
  if (parent_) std::replace(parent_->children_.begin(), parent_->children_.end(), old, this);
  children_ = std::move(old->children_);
  old->children_.clear();
  // The children still point to the old object and would use it after its end if they weren't
  // redirected.
  for (CWnd* child : children_) child->parent_ = this;
  style_ = old->style_;
  exStyle_ = old->exStyle_;
  id_ = old->id_;
  owner_ = old->owner_;
  text_ = std::move(old->text_);
  rect_ = old->rect_;
  font_ = old->font_;
  ownerWindow_ = old->ownerWindow_;
  invalid_ = true;
  HandleTable::rebind(HandleKind::Window, handleValue(hwnd), this);
  hwnd_.store(old->hwnd_.exchange(nullptr), std::memory_order_release);
  // Called last, when the handle, text, style and children already belong to this object and can
  // be used.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  CWnd* item = parent ? parent->GetDlgItem(id) : nullptr;
  return item ? SubclassWindow(item->GetSafeHwnd()) : FALSE;
}

void CWnd::PreSubclassWindow() {}

LRESULT CWnd::SendMessageW(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The halves are signed, so a position left of or above the client area survives: an lParam of
  // 0x0005FFFF is x = -1, y = 5.
  auto point = [lParam] {
    return POINT{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                 static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
  };
  switch (message) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), point()); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), point()); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), point()); return 0;
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                HIWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    case WM_CLOSE: OnClose(); return 0;
    default: break;
  }
  // The colour messages are numbered consecutively, so the distance from the first one is the
  // CTLCOLOR kind that OnCtlColor expects.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    HBRUSH brush = OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                              FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX);
    return reinterpret_cast<LRESULT>(brush);
  }
  return defaultProc(message, wParam, lParam);
}

// The text is copied, so the sender's pointer has to be valid just during the call; a null one
// clears the text. For WM_SETFONT the low word of lParam asks for a repaint.
LRESULT CWnd::defaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      text_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      Invalidate();
      return TRUE;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) Invalidate();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    default: return 0;
  }
}

// The end of each chain of message maps: a null base stops the walk over maps in findHandler, and
// an entry with a null handler stops the walk over entries.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// The first match wins, and the search goes from the window's own map to its bases, so a derived
// class's entry hides the same one in a base. The id is compared for WM_COMMAND alone; reflected
// notifications are looked up by code.
AFX_PMSG CWnd::findHandler(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->entries; e->handler != nullptr; ++e) {
      if (e->message == message && e->code == code && (message != WM_COMMAND || e->id == id)) return e->handler;
    }
  }
  return nullptr;
}

// The control that sent the notification may handle it first, and this window's own map is tried
// just if it didn't. A wParam of 0x00010064 means code 1 from id 100.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  if (lParam != 0) {
    CWnd* control = FromHandle(reinterpret_cast<HWND>(lParam));
    LRESULT result = 0;
    // The control may be gone once it handled its own notification: nothing touches it after.
    if (control != nullptr && control != this && control->OnChildNotify(WM_COMMAND, wParam, lParam, &result))
      return TRUE;
  }
  if (const AFX_PMSG handler = findHandler(WM_COMMAND, code, id)) {
    (this->*handler)();
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message != WM_COMMAND) return FALSE;
  // Reflected notifications have numbers of their own, so a control's handler for its own click
  // isn't confused with one for a click of its child.
  const AFX_PMSG handler = findHandler(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
  if (handler == nullptr) return FALSE;
  if (result) *result = 0;
  (this->*handler)();
  return TRUE;
}

void CWnd::OnPaint() {}

BOOL CWnd::OnEraseBkgnd(CDC* dc) {
  // A child leaves its background alone and answers FALSE; what its parent painted before it shows
  // through.
  if (dc == nullptr || parent_ != nullptr) return FALSE;
  // The window asks itself for its brush by message, so a class that handles WM_CTLCOLORDLG or
  // OnCtlColor also decides the background.
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                                                           reinterpret_cast<LPARAM>(GetSafeHwnd())));
  RECT client;
  GetClientRect(&client);
  dc->FillSolidRect(client, brushColor(brush, GetSysColor(COLOR_BTNFACE)));
  return TRUE;
}

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  // The control's own choice comes first; null from CtlColor means it has none. The test against
  // this stops a window that asks for its own background from being treated as its own control.
  if (control != nullptr && control != this) {
    if (HBRUSH reflected = control->CtlColor(dc, kind)) return reflected;
  }
  const int color = kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX ? COLOR_WINDOW : COLOR_BTNFACE;
  if (dc) {
    dc->SetBkColor(GetSysColor(color));
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  }
  return GetSysColorBrush(color);
}

HBRUSH CWnd::CtlColor(CDC*, UINT) { return nullptr; }
void CWnd::OnLButtonDown(UINT, POINT) {}
void CWnd::OnLButtonUp(UINT, POINT) {}
void CWnd::OnLButtonDblClk(UINT, POINT) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnClose() { DestroyWindow(); }

// Goes through WM_SETTEXT instead of setting text_, so a window class that handles the message
// sees the change.
void CWnd::SetWindowTextW(const std::wstring& text) {
  SendMessageW(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Searches direct children alone; with duplicate ids the one created first is found.
CWnd* CWnd::GetDlgItem(UINT id) const {
  for (CWnd* child : children_) {
    if (child->id_ == id) return child;
  }
  return nullptr;
}

// The owner is kept as a handle, so one destroyed in the meantime gives null instead of a dangling
// pointer.
CWnd* CWnd::GetOwner() const { return FromHandle(ownerWindow_); }

void CWnd::SetOwner(CWnd* owner) { ownerWindow_ = owner ? owner->GetSafeHwnd() : nullptr; }

// Answers whether this window's own visible bit was set before, whatever its parents' state. Every
// command except SW_HIDE shows it.
BOOL CWnd::ShowWindow(int command) {
  const BOOL wasVisible = (style_ & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    style_ &= ~WS_VISIBLE;
  } else {
    style_ |= WS_VISIBLE;
  }
  // The parent's picture contains this window, so the parent is marked for repainting, but just
  // when the bit really changed.
  if (parent_ && ((style_ & WS_VISIBLE) != 0) != (wasVisible != 0)) parent_->Invalidate();
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  if (GetSafeHwnd() == nullptr) return FALSE;
  for (const CWnd* w = this; w != nullptr; w = w->parent_) {
    if ((w->style_ & WS_VISIBLE) == 0) return FALSE;
  }
  return TRUE;
}

// Answers the state before the call, as TRUE when the window was disabled.
BOOL CWnd::EnableWindow(BOOL enable) {
  const BOOL wasDisabled = (style_ & WS_DISABLED) != 0;
  if (enable) {
    style_ &= ~WS_DISABLED;
  } else {
    style_ |= WS_DISABLED;
  }
  Invalidate();
  return wasDisabled;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  rect_ = RECT{x, y, x + width, y + height};
  if (repaint) Invalidate();
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
  MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

// Each flag keeps one half of the old rectangle: from (10, 10, 110, 60), SWP_NOMOVE with a size of
// 200 by 80 gives (10, 10, 210, 90). With both the show and hide flags the window ends hidden, as
// hiding comes second.
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  if (GetSafeHwnd() == nullptr) return FALSE;
  const LONG width = (flags & SWP_NOSIZE) ? rect_.right - rect_.left : cx;
  const LONG height = (flags & SWP_NOSIZE) ? rect_.bottom - rect_.top : cy;
  const LONG left = (flags & SWP_NOMOVE) ? rect_.left : x;
  const LONG top = (flags & SWP_NOMOVE) ? rect_.top : y;
  rect_ = RECT{left, top, left + width, top + height};
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  Invalidate();
  return TRUE;
}

// The distance from each outer edge to the client area. A top-level window with WS_BORDER,
// DS_MODALFRAME and WS_CAPTION but no client edge has 1 + 3 = 4 on each side and 4 + 23 = 27 at
// the top. Child windows get neither the modal frame nor the caption.
RECT CWnd::nonClientInsets() const {
  LONG frame = 0;
  if (exStyle_ & WS_EX_CLIENTEDGE)
    frame = 2;
  else if (style_ & WS_BORDER)
    frame = 1;
  if (parent_ == nullptr && (style_ & DS_MODALFRAME)) frame += kModalFrame;
  const LONG caption = parent_ == nullptr && (style_ & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  return RECT{frame, frame + caption, frame, frame};
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (rect == nullptr) return;
  *rect = rect_;
  // rect_ is in screen coordinates for a top-level window, which ends the recursion between this
  // method and ClientToScreen; for a child it is relative to the parent's client area.
  if (parent_ == nullptr) return;
  POINT origin{0, 0};
  parent_->ClientToScreen(&origin);
  *rect = RECT{rect_.left + origin.x, rect_.top + origin.y, rect_.right + origin.x, rect_.bottom + origin.y};
}

void CWnd::GetClientRect(RECT* rect) const {
  if (rect == nullptr) return;
  // A window smaller than its frame has an empty client area, not a negative one.
  const RECT insets = nonClientInsets();
  *rect = RECT{0, 0, std::max<LONG>(0, rect_.right - rect_.left - insets.left - insets.right),
               std::max<LONG>(0, rect_.bottom - rect_.top - insets.top - insets.bottom)};
}

void CWnd::ClientToScreen(POINT* point) const {
  if (point == nullptr) return;
  RECT outer;
  GetWindowRect(&outer);
  const RECT insets = nonClientInsets();
  // With a top-level window at (100, 50) and insets of 4 and 27, the client point (10, 10) becomes
  // (114, 87).
  point->x += outer.left + insets.left;
  point->y += outer.top + insets.top;
}

void CWnd::ClientToScreen(RECT* rect) const {
  if (rect == nullptr) return;
  POINT origin{0, 0};
  ClientToScreen(&origin);
  *rect = RECT{rect->left + origin.x, rect->top + origin.y, rect->right + origin.x, rect->bottom + origin.y};
}

void CWnd::ScreenToClient(POINT* point) const {
  if (point == nullptr) return;
  POINT origin{0, 0};
  ClientToScreen(&origin);
  point->x -= origin.x;
  point->y -= origin.y;
}

void CWnd::ScreenToClient(RECT* rect) const {
  if (rect == nullptr) return;
  POINT origin{0, 0};
  ClientToScreen(&origin);
  *rect = RECT{rect->left - origin.x, rect->top - origin.y, rect->right - origin.x, rect->bottom - origin.y};
}

// Centres over the given window, else over the owner, else on the screen. In an area from 0 to
// 800, a width of 200 gives a left edge of 300.
void CWnd::CenterWindow(CWnd* alternate) {
  CWnd* over = alternate ? alternate : GetOwner();
  RECT area = yvplatform::kScreen;
  if (over != nullptr && over->GetSafeHwnd() != nullptr) over->GetWindowRect(&area);
  const LONG width = rect_.right - rect_.left;
  const LONG height = rect_.bottom - rect_.top;
  const LONG left = area.left + (area.right - area.left - width) / 2;
  const LONG top = area.top + (area.bottom - area.top - height) / 2;
  RECT target{left, top, left + width, top + height};
  // The target was worked out in screen coordinates, but a child's rect_ has to be relative to its
  // parent.
  if (parent_ != nullptr) parent_->ScreenToClient(&target);
  rect_ = target;
}

void CWnd::SetFont(HFONT font, BOOL redraw) {
  SendMessageW(WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw ? 1 : 0, 0));
}

void CWnd::Invalidate(BOOL) { invalid_ = true; }

void CWnd::InvalidateRect(const RECT*, BOOL erase) { Invalidate(erase); }

void CWnd::UpdateWindow() {
  // Just this window's own flag is tested; the painting then covers its visible children too and
  // clears the flag.
  if (!invalid_ || GetSafeHwnd() == nullptr) return;
  paintOnCanvas(*this);  // the painting's effects are what counts; the picture is dropped
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  return static_cast<CWnd*>(HandleTable::resolve(HandleKind::Window, handleValue(hwnd)).object);
}

// Inside a paint message the context is borrowed from the painter, which deletes it. Outside of
// one a context is obtained here, and owned_ tells the destructor to release it.
CPaintDC::CPaintDC(CWnd* window) {
  m_hDC = window ? window->paintDC() : nullptr;
  if (m_hDC == nullptr) {
    m_hDC = GetDC(nullptr);
    owned_ = true;
  }
}

CPaintDC::~CPaintDC() {
  if (owned_) ReleaseDC(nullptr, m_hDC);
}

BOOL IsWindow(HWND hwnd) { return CWnd::FromHandle(hwnd) != nullptr; }

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const HandleTable::Entry entry = HandleTable::resolve(HandleKind::Window, handleValue(hwnd));
  if (entry.object == nullptr) return FALSE;
  std::function<void()> waker;
  {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    // The owning thread comes from the handle's entry, so the posting thread doesn't have to touch
    // the window object.
    ThreadQueue& tq = q.byThread[entry.owner];
    tq.messages.push_back(Posted{hwnd, message, wParam, lParam});
    waker = tq.waker;
  }
  // Called on the posting thread after the lock is released, since a waker that posts or
  // dispatches takes the same lock. This copy may still run after removePostedMessageWaker has
  // returned, so what it uses has to live that long.
  if (waker) waker();
  return TRUE;
}

namespace yvplatform {

std::size_t dispatchPostedMessages() {
  std::deque<Posted> batch;
  {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.byThread.find(GetCurrentThreadId());
    if (it == q.byThread.end()) return 0;
    // The whole queue is taken at once, so messages posted by the handlers below wait for the next
    // call and can't keep this one going forever. The handlers run without the lock and may post
    // freely.
    batch.swap(it->second.messages);
  }
  std::size_t dispatched = 0;
  for (const Posted& m : batch) {
    // Resolved when its turn comes: an earlier message may have destroyed the window.
    CWnd* wnd = CWnd::FromHandle(m.hwnd);
    if (wnd == nullptr) continue;
    wnd->WindowProc(m.message, m.wParam, m.lParam);
    ++dispatched;
  }
  return dispatched;
}

// Counts messages for windows destroyed since as well; they leave the queue at the next dispatch.
std::size_t postedMessageCount(DWORD threadId) {
  Queues& q = queues();
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = q.byThread.find(threadId);
  return it == q.byThread.end() ? 0 : it->second.messages.size();
}

// The new waker replaces the thread's previous one, and the cookie names this registration for its
// removal. The variable old has to be declared before the guard: locals are destroyed in reverse
// order, so the lock is released first.
std::uint64_t setPostedMessageWaker(DWORD threadId, std::function<void()> waker) {
  std::function<void()> old;  // destroyed outside the lock
  Queues& q = queues();
  std::lock_guard<std::mutex> guard(q.lock);
  ThreadQueue& tq = q.byThread[threadId];
  old = std::move(tq.waker);
  tq.waker = std::move(waker);
  tq.wakerCookie = q.nextCookie++;
  return tq.wakerCookie;
}

void removePostedMessageWaker(DWORD threadId, std::uint64_t cookie) {
  std::function<void()> old;  // destroyed outside the lock
  Queues& q = queues();
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = q.byThread.find(threadId);
  // A cookie from a registration replaced since then doesn't match, so a late removal leaves the
  // newer waker in place.
  if (it == q.byThread.end() || it->second.wakerCookie != cookie) return;
  old = std::move(it->second.waker);
  it->second.wakerCookie = 0;
}

}  // namespace yvplatform

namespace yvplatform {

std::optional<IconImage> renderWindow(CWnd& window) {
  std::unique_ptr<drawing::Canvas> canvas = paintOnCanvas(window);
  if (!canvas) return std::nullopt;
  return canvas->pixels();
}

bool renderWindowToPng(CWnd& window, const std::string& path, std::string* problem) {
  // Fonts are checked before painting, so a failure here sends the window no messages and writes
  // no file.
  const std::string fonts = drawing::fontProblem();
  if (!fonts.empty()) {
    if (problem) *problem = fonts;
    return false;
  }
  std::unique_ptr<drawing::Canvas> canvas = paintOnCanvas(window);
  if (!canvas) {
    if (problem) *problem = "the window has no handle or no size that can be drawn";
    return false;
  }
  return canvas->writePng(path, problem);
}

}  // namespace yvplatform

namespace wndtest {
// A negative count is taken as 0, which also cancels failures still pending.
void failNextCreates(int n) { g_failCreates.store(n < 0 ? 0 : n); }
}  // namespace wndtest
