/*
 * Toolbar images, toolbar buttons and docking panes are kept here as plain lists beside the
 * windows they belong to. Images are stored at one configured size and reached by index, which is
 * also how a button refers to its picture. Button edits change only the list and send nothing to
 * the toolbar window. The frame remembers its panes by window handle and turns a handle back into
 * an object on lookup.
 */
#include "platform/afxtoolbar.h"

void CMFCToolBarImages::SetImageSize(int width, int height) {
  // A positive width also keeps the loop in AddStrip advancing.
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
}

int CMFCToolBarImages::AddImage(const yvplatform::IconImage& image) {
  if (!image.valid() || image.width != width_ || image.height != height_) return -1;
  images_.push_back(image);
  return GetCount() - 1;
}

int CMFCToolBarImages::AddStrip(const yvplatform::IconImage& strip) {
  if (!strip.valid() || strip.height != height_) return 0;
  int added = 0;
  // Only whole tiles are taken: at width 16 a strip 40 wide gives tiles at 0 and 16, and the last
  // 8 columns are dropped.
  for (int x = 0; x + width_ <= strip.width; x += width_) {
    images_.push_back(strip.crop(x, 0, width_, height_));
    ++added;
  }
  return added;
}

const yvplatform::IconImage* CMFCToolBarImages::GetImage(int index) const {
  return index >= 0 && index < GetCount() ? &images_[static_cast<std::size_t>(index)] : nullptr;
}

HICON CMFCToolBarImages::ExtractIconW(int index) const {
  const yvplatform::IconImage* image = GetImage(index);
  return image ? yvplatform::createIcon(*image) : nullptr;
}

CMFCToolBar::CMFCToolBar() = default;
CMFCToolBar::~CMFCToolBar() = default;

BOOL CMFCToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  if (parent == nullptr) return FALSE;
  return CWnd::Create(L"ToolbarWindow32", L"", style, RECT{}, parent, id);
}

int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, int index) {
  // Out of range means append: with 3 buttons, both -1 and 7 become 3, and the caller gets that
  // real position back.
  if (index < 0 || index > GetCount()) index = GetCount();
  buttons_.insert(buttons_.begin() + index, button);
  return index;
}

int CMFCToolBar::InsertSeparator(int index) {
  CMFCToolBarButton separator;
  separator.m_nStyle = TBBS_SEPARATOR;
  return InsertButton(separator, index);
}

int CMFCToolBar::CommandToIndex(UINT id, int startIndex) const {
  for (int i = startIndex < 0 ? 0 : startIndex; i < GetCount(); ++i) {
    const CMFCToolBarButton& b = buttons_[static_cast<std::size_t>(i)];
    // Separators are skipped even when their id matches.
    if (b.m_nID == id && (b.m_nStyle & TBBS_SEPARATOR) == 0) return i;
  }
  return -1;
}

void CMFCToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
  if (index < 0 || index >= GetCount()) {
    id = 0;
    style = 0;
    image = -1;
    return;
  }
  const CMFCToolBarButton& b = buttons_[static_cast<std::size_t>(index)];
  id = b.m_nID;
  style = b.m_nStyle;
  image = b.m_iImage;
}

CMFCAutoHideBar* CDockablePane::SetAutoHideMode(BOOL mode, DWORD alignment, CMFCAutoHideBar* bar, BOOL useTimer) {
  // The request is recorded and the caller's bar handed back as it came, null included; no bar is
  // created.
  autoHideCalls_.push_back(AutoHideCall{mode, alignment, bar, useTimer});
  autoHide_ = mode != FALSE;
  return bar;
}

BOOL CMDIFrameWndEx::AddPane(CBasePane* pane) {
  // A pane needs its window first, since the handle is what gets stored.
  if (pane == nullptr || pane->GetSafeHwnd() == nullptr) return FALSE;
  panes_.push_back(pane->GetSafeHwnd());
  return TRUE;
}

CBasePane* CMDIFrameWndEx::GetPane(UINT id) const {
  for (HWND h : panes_) {
    // A handle that no longer maps to a pane gives null here and is passed over.
    auto* pane = dynamic_cast<CBasePane*>(CWnd::FromHandle(h));
    if (pane && pane->GetDlgCtrlID() == id) return pane;
  }
  return nullptr;
}

void CMDIFrameWndEx::ShowPane(CBasePane* pane, BOOL show, BOOL, BOOL) {
  if (pane) pane->ShowWindow(show ? SW_SHOW : SW_HIDE);
}
