/*
 * Draws push buttons, check boxes, group boxes, menu buttons, labels, edit fields and list boxes,
 * and handles the buttons' clicks and the list box's messages. Painting selects the window's font,
 * asks the parent for colours with a WM_CTLCOLOR message and then draws. A press and release end
 * in notifyClicked(), which sends WM_COMMAND to the parent. The list box keeps items, measured
 * heights and top index itself, and its methods and LB_ messages work on that same state. A click
 * handler or owner drawing may destroy the control, so code that goes on afterwards first compares
 * the saved window handle with the object.
 */
#include "platform/controls.h"

#include <algorithm>
#include <utility>

#include "platform/icon.h"
#include "platform/menu.h"

namespace {

constexpr int kIconSide = 16;
constexpr int kIconGap = 4;
constexpr int kCheckSide = 13;
constexpr COLORREF kButtonBorder = RGB(173, 173, 173);
constexpr COLORREF kDefaultBorder = RGB(0, 120, 215);
constexpr COLORREF kPushedFace = RGB(204, 228, 247);

RECT inset(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

COLORREF textColorOf(const CWnd& w, COLORREF enabled) {
  // A disabled control is drawn in the system's grey, whatever colour the caller or the parent
  // chose.
  return w.IsWindowEnabled() ? enabled : GetSysColor(COLOR_GRAYTEXT);
}

// Asks the parent for the control's brush (WM_CTLCOLORxxx, which may also set the
// context's colours) and answers the brush's colour.
COLORREF backgroundFromParent(CWnd& control, CDC& dc, UINT message, COLORREF fallback) {
  CWnd* parent = control.GetParent();
  if (parent == nullptr) return fallback;
  // The message carries the context in wParam and the control's window in lParam. The parent may
  // change the context's text colour while it answers, so callers that want that colour read it
  // after this call.
  const auto brush = reinterpret_cast<HBRUSH>(parent->SendMessageW(message, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                                                   reinterpret_cast<LPARAM>(control.GetSafeHwnd())));
  // Starts as the fallback, so the result is defined even when nothing is written for the brush.
  COLORREF color = fallback;
  GetObjectW(brush, sizeof color, &color);
  return color;
}

// Selects the window's font (or the default GUI font) into the context.
void selectFontOf(CDC& dc, const CWnd& w) {
  dc.SelectObject(w.GetFont() ? w.GetFont() : GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

// ---- CButton ----

BOOL CButton::Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"BUTTON", caption, style, rect, parent, id);
}

void CButton::SetCheck(int check) {
  // An unchanged state returns early and causes no repaint.
  if (check_ == check) return;
  check_ = check;
  Invalidate();
}

HICON CButton::SetIcon(HICON icon) {
  Invalidate();
  // The previous icon goes back to the caller and is not destroyed here; BM_SETIMAGE passes it on
  // as its result.
  return std::exchange(image_, icon);
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return check_;
    case BM_SETCHECK: SetCheck(static_cast<int>(wParam)); return 0;
    // Combines two separate states: the check value and, between press and release, the pushed
    // bit.
    case BM_GETSTATE: return check_ | (pushed_ ? BST_PUSHED : 0);
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(image_);
    case BM_SETIMAGE:
      return wParam == yvplatform::IMAGE_ICON ? reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<HICON>(lParam))) : 0;
    case BM_CLICK: {
      RECT r;
      GetClientRect(&r);
      const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
      // The handle is saved before the press, because afterwards this object may be gone and its
      // members must not be read. The test below compares pointers and does not touch the object.
      const HWND self = GetSafeHwnd();
      // A menu button reports on the press: its handler may have destroyed this button.
      SendMessageW(WM_LBUTTONDOWN, 0, centre);
      if (CWnd::FromHandle(self) == this) SendMessageW(WM_LBUTTONUP, 0, centre);  // nothing follows
      return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

void CButton::OnLButtonDown(UINT, POINT) {
  // A disabled button or a group box does not become pushed, and OnLButtonUp ignores a release
  // without pushed_, so neither of them reports a click.
  if (!IsWindowEnabled() || GetButtonStyle() == BS_GROUPBOX) return;
  pushed_ = true;
  Invalidate();
}

void CButton::OnLButtonUp(UINT, POINT) {
  if (!pushed_) return;
  pushed_ = false;
  Invalidate();
  // The toggle comes before the notification, so the parent's handler already reads the new state.
  // Any state other than checked becomes checked. BS_CHECKBOX is not toggled here; its state
  // changes through SetCheck.
  if (GetButtonStyle() == BS_AUTOCHECKBOX) SetCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  // Stays the last step: the parent's handler may destroy this button, and members must not be
  // used after that.
  notifyClicked();
}

void CButton::notifyClicked() {
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  // The low word holds the control id, cut to 16 bits, and the high word holds the notification
  // code. The message is sent, not posted, so the handler has finished when this returns.
  parent->SendMessageW(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CButton::drawContent(CDC& dc, RECT area, COLORREF textColor) {
  const std::wstring& text = GetWindowTextW();
  const SIZE textSize = text.empty() ? SIZE{} : dc.GetTextExtent(text);
  // The gap counts only when there is both an icon and a caption, so an icon alone is centred
  // exactly.
  const int iconWidth = image_ ? kIconSide + (text.empty() ? 0 : kIconGap) : 0;
  const int total = iconWidth + textSize.cx;
  // Centres icon and caption as one block. In an area 100 wide with an icon and a caption of 40,
  // the total is 16 + 4 + 40 = 60, so the icon starts 20 from the left and the caption 40. Content
  // wider than the area starts at its left edge, because the offset is held at 0 or more.
  int x = area.left + std::max<int>(0, (area.right - area.left - total) / 2);
  if (image_) {
    dc.DrawIcon(x, area.top + (area.bottom - area.top - kIconSide) / 2, image_, kIconSide, kIconSide);
    x += iconWidth;
  }
  if (text.empty()) return;
  dc.SetTextColor(textColor);
  dc.SetBkMode(TRANSPARENT);
  RECT textRect{x, area.top, area.right, area.bottom};
  dc.DrawTextW(text, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CButton::OnPaint() {
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  selectFontOf(dc, *this);
  switch (GetButtonStyle()) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: paintCheckBox(dc, r); break;
    case BS_GROUPBOX: paintGroupBox(dc, r); break;
    default: paintPushButton(dc, r); break;
  }
}

void CButton::paintPushButton(CDC& dc, const RECT& r) {
  backgroundFromParent(*this, dc, WM_CTLCOLORBTN, GetSysColor(COLOR_BTNFACE));
  const bool isDefault = GetButtonStyle() == BS_DEFPUSHBUTTON;
  dc.FillSolidRect(r, pushed_ ? kPushedFace : RGB(225, 225, 225));
  const COLORREF border = isDefault ? kDefaultBorder : kButtonBorder;
  dc.Draw3dRect(r, border, border);
  // A second frame one pixel further in gives the default button a border two pixels thick.
  if (isDefault) dc.Draw3dRect(inset(r, 1, 1), border, border);
  drawContent(dc, inset(r, 3, 2), textColorOf(*this, GetSysColor(COLOR_BTNTEXT)));
}

void CButton::paintCheckBox(CDC& dc, const RECT& r) {
  const COLORREF background = backgroundFromParent(*this, dc, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNFACE));
  // Read after the parent has answered, so a text colour it set in the context is kept for the
  // caption. Drawing in between must not replace it.
  const COLORREF textColor = dc.GetTextColor();
  dc.FillSolidRect(r, background);
  // Centres the box vertically: in a client area 21 high its top is (21 - 13) / 2 = 4.
  const int top = (r.bottom - r.top - kCheckSide) / 2;
  const RECT box{0, top, kCheckSide, top + kCheckSide};
  dc.FillSolidRect(box, RGB(255, 255, 255));
  dc.Draw3dRect(box, RGB(51, 51, 51), RGB(51, 51, 51));
  if (check_ == BST_CHECKED) {
    // A tick: a short stroke down to the right, then a long one up to the right.
    for (int i = 0; i < 3; ++i) dc.FillSolidRect(3 + i, top + 6 + i, 2, 2, RGB(51, 51, 51));
    // The short stroke ends at (5, top + 8). This one goes from (5, top + 7) to (9, top + 3) in
    // squares of 2 by 2, so the tick stays inside the 13 pixel box.
    for (int i = 0; i < 5; ++i) dc.FillSolidRect(5 + i, top + 7 - i, 2, 2, RGB(51, 51, 51));
  }
  dc.SetTextColor(textColorOf(*this, textColor));
  dc.SetBkMode(TRANSPARENT);
  RECT textRect{kCheckSide + 4, r.top, r.right, r.bottom};
  dc.DrawTextW(GetWindowTextW(), &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CButton::paintGroupBox(CDC& dc, const RECT& r) {
  const COLORREF background = backgroundFromParent(*this, dc, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNFACE));
  const COLORREF textColor = dc.GetTextColor();
  const SIZE text = dc.GetTextExtent(GetWindowTextW());
  // The frame's upper line runs through the middle of the caption: with text 16 high it starts 8
  // below the top. The inside of the frame is not filled.
  const RECT frame{r.left, r.top + text.cy / 2, r.right, r.bottom};
  dc.Draw3dRect(frame, RGB(220, 220, 220), RGB(220, 220, 220));
  if (GetWindowTextW().empty()) return;
  // Two pixels wider than the text on each side. Filling it with the background cuts a gap into
  // the frame line, so this has to come after the frame is drawn.
  RECT label{r.left + 6, r.top, r.left + 10 + text.cx, r.top + text.cy};
  dc.FillSolidRect(label, background);
  dc.SetTextColor(textColorOf(*this, textColor));
  dc.SetBkMode(TRANSPARENT);
  label.left += 2;
  dc.DrawTextW(GetWindowTextW(), &label, DT_SINGLELINE | DT_LEFT);
}

// ---- CMFCButton ----

void CMFCButton::SetImage(HICON icon, BOOL) { SetIcon(icon); }

SIZE CMFCButton::SizeToContent(BOOL) {
  // The text is measured in a screen context, so the size can be worked out outside painting. The
  // font must be selected first, or the extent would belong to another font.
  const HDC screen = GetDC(nullptr);
  CDC* dc = CDC::FromHandle(screen);
  selectFontOf(*dc, *this);
  const SIZE text = GetWindowTextW().empty() ? SIZE{} : dc->GetTextExtent(GetWindowTextW());
  ReleaseDC(nullptr, screen);
  const int iconWidth = image_ ? kIconSide + (text.cx > 0 ? kIconGap : 0) : 0;
  // Margins are 8 on the left and right and 10 in height altogether. With an icon, a caption of 40
  // by 13 and no extra width, the size is 8 + 20 + 40 + 8 = 76 by max(13, 16) + 10 = 26.
  const SIZE size{8 + iconWidth + text.cx + 8 + extraWidth(), std::max<LONG>(text.cy, image_ ? kIconSide : 0) + 10};
  RECT now;
  GetWindowRect(&now);
  // MoveWindow takes a child's position in the parent's client coordinates, while GetWindowRect
  // answers screen coordinates. Without this step the button would move when it is resized.
  if (GetParent()) GetParent()->ScreenToClient(&now);
  MoveWindow(now.left, now.top, size.cx, size.cy);
  return size;
}

void CMFCButton::OnPaint() {
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  selectFontOf(dc, *this);
  backgroundFromParent(*this, dc, WM_CTLCOLORBTN, GetSysColor(COLOR_BTNFACE));
  dc.FillSolidRect(r, pushed_ ? kPushedFace : GetSysColor(COLOR_BTNFACE));
  dc.Draw3dRect(r, kButtonBorder, kButtonBorder);
  RECT content = inset(r, 2, 2);
  // Keeps the extra width at the right free, so icon and caption are centred in what remains.
  content.right -= extraWidth();
  drawContent(dc, content, textColorOf(*this, GetSysColor(COLOR_BTNTEXT)));
}

void CMFCButton::OnLButtonUp(UINT flags, POINT point) {
  // Saved before the base class reports the click, because the object may no longer exist when
  // that call returns.
  const HWND self = GetSafeHwnd();
  CButton::OnLButtonUp(flags, point);
  if (CWnd::FromHandle(self) != this) return;  // the click's handler destroyed this button
  // Drawn released again, as the flat button does after reporting its click.
  Invalidate();
  UpdateWindow();
}

// ---- CMFCMenuButton ----

bool CMFCMenuButton::onArrow(POINT point) const {
  RECT r;
  GetClientRect(&r);
  // The range is half open: the pixel at r.right - kArrowWidth belongs to the arrow, the one at
  // r.right is already outside.
  return point.x >= r.right - kArrowWidth && point.x < r.right && point.y >= 0 && point.y < r.bottom;
}

void CMFCMenuButton::OnLButtonDown(UINT flags, POINT point) {
  if (!IsWindowEnabled()) return;
  // Without a default click the whole button opens the menu, otherwise just the arrow part does.
  // This path leaves pushed_ unset, so the mouse release that follows does not report a second
  // click.
  if (m_hMenu != nullptr && (!m_bDefaultClick || onArrow(point))) {
    openMenu();
    return;
  }
  // Cleared for a plain click, so the handler does not see the command of an earlier menu choice.
  m_nMenuResult = 0;
  CMFCButton::OnLButtonDown(flags, point);
}

void CMFCMenuButton::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // The down arrow key opens the menu even when the button has a default click.
  if (key == VK_DOWN && m_hMenu != nullptr && IsWindowEnabled()) {
    openMenu();
    return;
  }
  CMFCButton::OnKeyDown(key, repeat, flags);
}

void CMFCMenuButton::openMenu() {
  RECT r;
  GetWindowRect(&r);
  // With TPM_RETURNCMD the chosen command comes back as the result, and 0 means that nothing was
  // chosen. It is stored before the notification, so the parent's handler can read which command
  // it was.
  m_nMenuResult = static_cast<int>(
      TrackPopupMenu(m_hMenu, TPM_LEFTALIGN | TPM_RETURNCMD, r.left, r.bottom, 0, GetSafeHwnd(), nullptr));
  if (m_nMenuResult != 0) notifyClicked();  // may destroy this button: nothing follows
}

void CMFCMenuButton::OnPaint() {
  // The base class fills the whole client area, so the arrow has to be drawn after it.
  CMFCButton::OnPaint();
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  // The arrow part: a separator line and a small triangle pointing down.
  const int x = r.right - kArrowWidth;
  dc.FillSolidRect(x, r.top + 4, 1, r.bottom - r.top - 8, kButtonBorder);
  const int cx = x + kArrowWidth / 2;
  const int cy = (r.top + r.bottom) / 2 - 1;
  // The four rows are 7, 5, 3 and 1 pixels wide, each starting one pixel further right, which
  // makes the triangle symmetric around cx.
  for (int row = 0; row < 4; ++row)
    dc.FillSolidRect(cx - 3 + row, cy + row, 7 - 2 * row, 1, GetSysColor(COLOR_BTNTEXT));
}

// ---- CStatic ----

BOOL CStatic::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"STATIC", text, style, rect, parent, id);
}

void CStatic::OnPaint() {
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  selectFontOf(dc, *this);
  const COLORREF background = backgroundFromParent(*this, dc, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNFACE));
  dc.FillSolidRect(r, background);
  // The text colour is read here, after the parent's answer, so a colour the parent set applies
  // while the label is enabled.
  dc.SetTextColor(textColorOf(*this, dc.GetTextColor()));
  dc.SetBkMode(TRANSPARENT);
  UINT align = DT_LEFT;
  // The low two bits tell left, centred and right text apart; other values keep the left
  // alignment.
  if ((GetStyle() & 0x3) == SS_CENTER) align = DT_CENTER;
  if ((GetStyle() & 0x3) == SS_RIGHT) align = DT_RIGHT;
  dc.DrawTextW(GetWindowTextW(), &r, DT_WORDBREAK | align);
}

// ---- CEdit ----

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"EDIT", L"", style, rect, parent, id);
}

void CEdit::OnPaint() {
  CPaintDC dc(this);
  RECT r;
  GetClientRect(&r);
  selectFontOf(dc, *this);
  const COLORREF background = backgroundFromParent(*this, dc, WM_CTLCOLOREDIT, GetSysColor(COLOR_WINDOW));
  dc.FillSolidRect(r, IsWindowEnabled() ? background : GetSysColor(COLOR_BTNFACE));
  dc.SetTextColor(textColorOf(*this, GetSysColor(COLOR_WINDOWTEXT)));
  dc.SetBkMode(TRANSPARENT);
  RECT text = inset(r, 2, 0);
  // DT_NOPREFIX shows an ampersand as typed instead of underlining the character after it.
  dc.DrawTextW(GetWindowTextW(), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

// ---- CListBox ----

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"LISTBOX", L"", style, rect, parent, id);
}

int CListBox::AddString(const wchar_t* text) {
  // Goes through the window procedure, so this method and a direct LB_ADDSTRING share sorting,
  // measuring and insertion. The result is the index where the item landed, which in a sorted list
  // need not be the end.
  return static_cast<int>(SendMessageW(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void CListBox::ResetContent() { SendMessageW(LB_RESETCONTENT); }

int CListBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(SendMessageW(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

DWORD_PTR CListBox::GetItemData(int index) const {
  // An index out of range gives LB_ERR converted to DWORD_PTR, which a caller cannot tell from an
  // item that stores that same value.
  return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].data
                                          : static_cast<DWORD_PTR>(LB_ERR);
}

int CListBox::itemTop(int index) const {
  int y = 0;
  // Adds up the heights between the top item and this one, since heights can differ. With heights
  // 20, 30, 40 and top index 1, item 2 starts at 30.
  for (int i = topIndex_; i < index && i < GetCount(); ++i) y += items_[static_cast<std::size_t>(i)].height;
  return y;
}

bool CListBox::needsScrollBar() const {
  if ((GetStyle() & WS_VSCROLL) == 0) return false;
  RECT client;
  GetClientRect(&client);
  int total = 0;
  // Sums all items, not just those from the top index on, so scrolling does not change the answer
  // or the row width. Items that fit exactly need no bar.
  for (const Item& item : items_) total += item.height;
  return total > client.bottom;
}

int CListBox::GetItemRect(int index, RECT* rect) const {
  if (rect == nullptr || index < 0 || index >= GetCount()) return static_cast<int>(LB_ERR);
  RECT client;
  GetClientRect(&client);
  const int top = itemTop(index);
  const int width = client.right - (needsScrollBar() ? kScrollBarWidth : 0);
  *rect = RECT{0, top, width, top + items_[static_cast<std::size_t>(index)].height};
  return 1;
}

int CListBox::SetTopIndex(int index) {
  // Any existing item may become the top one, even the last; no full page has to remain below it.
  if (index < 0 || (index >= GetCount() && GetCount() > 0)) return static_cast<int>(LB_ERR);
  topIndex_ = index;
  Invalidate();
  return 0;
}

int CListBox::sortedPosition(LPARAM value) {
  // An unsorted list appends.
  if ((GetStyle() & LBS_SORT) == 0) return GetCount();
  for (int i = 0; i < GetCount(); ++i) {
    const Item& existing = items_[static_cast<std::size_t>(i)];
    if (hasStrings()) {
      // Inserts before the first greater text, so equal texts keep their order of arrival: "b"
      // goes between "a" and "c" at index 1. The comparison is by character code, which puts "Z"
      // before "a".
      if (std::wstring(reinterpret_cast<const wchar_t*>(value)) < existing.text) return i;
      continue;
    }
    COMPAREITEMSTRUCT compare;
    compare.CtlType = ODT_LISTBOX;
    compare.CtlID = GetDlgCtrlID();
    compare.hwndItem = GetSafeHwnd();
    // The new value has no index yet, so -1 stands in its place and CompareItem has to work from
    // itemData1. A negative answer puts the new item before the existing one.
    compare.itemID1 = static_cast<UINT>(-1);
    compare.itemData1 = static_cast<DWORD_PTR>(value);
    compare.itemID2 = static_cast<UINT>(i);
    compare.itemData2 = existing.data;
    if (CompareItem(&compare) < 0) return i;
  }
  return GetCount();
}

int CListBox::insertItem(int index, LPARAM value) {
  Item item;
  if (hasStrings()) {
    // A list with strings takes the value as text, with null as an empty text; otherwise the value
    // itself becomes the item's data.
    item.text = value ? reinterpret_cast<const wchar_t*>(value) : L"";
  } else {
    item.data = static_cast<DWORD_PTR>(value);
  }
  MEASUREITEMSTRUCT measure;
  measure.CtlType = ODT_LISTBOX;
  measure.CtlID = GetDlgCtrlID();
  measure.itemID = static_cast<UINT>(index);
  measure.itemData = item.data;
  const HDC screen = GetDC(nullptr);
  CDC* dc = CDC::FromHandle(screen);
  dc->SelectObject(GetFont() ? GetFont() : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm;
  dc->GetTextMetricsW(&tm);
  ReleaseDC(nullptr, screen);
  // The font's line height is filled in first, so a MeasureItem that leaves the field alone still
  // gives a usable height.
  measure.itemHeight = static_cast<UINT>(tm.tmHeight);
  // Runs before the item is in the list, so an override has to use the structure's itemData and
  // must not look the item up by index.
  if (ownerDrawn()) MeasureItem(&measure);
  item.height = static_cast<int>(measure.itemHeight);
  // The index must lie between 0 and the count, both included; both callers in WindowProc see to
  // that.
  items_.insert(items_.begin() + index, item);
  Invalidate();
  return index;
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING: return insertItem(sortedPosition(lParam), lParam);
    case LB_INSERTSTRING: {
      const int index =
          static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > GetCount() ? GetCount() : static_cast<int>(wParam);
      return insertItem(index, lParam);
    }
    case LB_DELETESTRING:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= GetCount()) return LB_ERR;
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Keeps the top index on an existing item: deleting from 5 items with top index 4 leaves 4
      // items and top index 3. An emptied list goes back to 0.
      topIndex_ = std::min(topIndex_, std::max(0, GetCount() - 1));
      Invalidate();
      return GetCount();
    case LB_RESETCONTENT:
      items_.clear();
      topIndex_ = 0;
      Invalidate();
      return 0;
    case LB_GETCOUNT: return GetCount();
    case LB_GETTOPINDEX: return topIndex_;
    case LB_SETTOPINDEX: return SetTopIndex(static_cast<int>(wParam));
    case LB_GETITEMDATA: return static_cast<LRESULT>(GetItemData(static_cast<int>(wParam)));
    case LB_SETITEMDATA:
      if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= GetCount()) return LB_ERR;
      items_[wParam].data = static_cast<DWORD_PTR>(lParam);
      Invalidate();
      return 0;
    case LB_GETITEMHEIGHT:
      return static_cast<int>(wParam) >= 0 && static_cast<int>(wParam) < GetCount() ? items_[wParam].height : LB_ERR;
    case LB_GETITEMRECT: return GetItemRect(static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

void CListBox::DrawItem(DRAWITEMSTRUCT* item) {
  // itemID is unsigned, so an id of -1 becomes a huge number and is turned away by the same test
  // as any index past the end.
  if (item == nullptr || !hasStrings() || item->itemID >= items_.size()) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  if (dc == nullptr) return;
  RECT text = inset(item->rcItem, 2, 0);
  dc->DrawTextW(items_[item->itemID].text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// The default keeps the font height that insertItem() has filled in.
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}

void CListBox::PreSubclassWindow() {
  // Items belong to one window, so an object attached to another window starts with an empty list.
  items_.clear();
  topIndex_ = 0;
}

// Answers equal, so a sorted list without strings whose class does not override this appends each
// new item.
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }

void CListBox::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  selectFontOf(dc, *this);
  const COLORREF background = backgroundFromParent(*this, dc, WM_CTLCOLORLISTBOX, GetSysColor(COLOR_WINDOW));
  dc.FillSolidRect(client, background);
  const bool scroll = needsScrollBar();
  if (scroll) {
    dc.FillSolidRect(RECT{client.right - kScrollBarWidth, 0, client.right, client.bottom}, RGB(240, 240, 240));
    dc.FillSolidRect(RECT{client.right - kScrollBarWidth + 2, 2, client.right - 2, client.bottom / 3},
                     RGB(205, 205, 205));
  }
  const HWND self = GetSafeHwnd();
  for (int i = topIndex_; i < GetCount(); ++i) {
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = GetDlgCtrlID();
    draw.itemID = static_cast<UINT>(i);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = IsWindowEnabled() ? 0 : ODS_DISABLED;
    draw.hwndItem = self;
    draw.hDC = dc.GetSafeHdc();
    GetItemRect(i, &draw.rcItem);
    // Items follow each other downwards, so the first one that starts below the client area ends
    // the loop.
    if (draw.rcItem.top >= client.bottom) break;
    draw.itemData = items_[static_cast<std::size_t>(i)].data;
    // Colours, font and clipping that an override changes are undone after each item, so they do
    // not carry over to the next. The clip keeps an item from drawing over the scroll bar.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(RECT{0, 0, client.right - (scroll ? kScrollBarWidth : 0), client.bottom});
    DrawItem(&draw);
    dc.RestoreDC(saved);
    // Must come before the loop condition, which reads the item count from this object.
    if (CWnd::FromHandle(self) != this) return;  // an owner's drawing destroyed the list
  }
}
