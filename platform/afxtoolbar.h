#pragma once
// MFC's toolbar and pane classes over the window model: toolbars with buttons and image
// lists, dockable panes with auto-hide, and the MDI main frame that shows and hides panes.
#include <vector>

#include "platform/export.h"
#include "platform/icon.h"
#include "platform/window.h"

constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT TBBS_BUTTON = 0x0000;
constexpr UINT TBBS_SEPARATOR = 0x0001;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOP = 0x2000;

// Images of one size, indexed from 0.
class PLATFORM_API CMFCToolBarImages {
 public:
  void SetImageSize(int width, int height);
  int GetImageWidth() const noexcept { return width_; }
  int GetImageHeight() const noexcept { return height_; }
  int GetCount() const noexcept { return static_cast<int>(images_.size()); }
  // Appends an image of the list's size; its index, or -1 for an image of another size.
  int AddImage(const yvplatform::IconImage& image);
  // Appends the images of a strip (images side by side, left to right, of the list's
  // size); answers how many were added.
  int AddStrip(const yvplatform::IconImage& strip);
  const yvplatform::IconImage* GetImage(int index) const;
  // A new icon of the image (the caller destroys it), or null for an index out of range.
  HICON ExtractIconW(int index) const;
  void Clear() { images_.clear(); }

 private:
  int width_ = 16;
  int height_ = 15;
  std::vector<yvplatform::IconImage> images_;
};

class PLATFORM_API CBasePane : public CWnd {
 public:
  virtual BOOL IsVisible() const { return IsWindowVisible(); }
};

struct CMFCToolBarButton {
  UINT m_nID = 0;
  int m_iImage = -1;
  UINT m_nStyle = TBBS_BUTTON;
};

class PLATFORM_API CMFCToolBar : public CBasePane {
 public:
  CMFCToolBar();
  ~CMFCToolBar() override;

  using CWnd::Create;
  // The toolbar window, a child of `parent`. FALSE without a parent window.
  virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);

  // Inserts before `index` (-1: at the end); answers the button's index.
  int InsertButton(const CMFCToolBarButton& button, int index = -1);
  int InsertSeparator(int index = -1);
  void RemoveAllButtons() { buttons_.clear(); }
  int GetCount() const noexcept { return static_cast<int>(buttons_.size()); }
  // Index of the first button from startIndex on with that command id, or -1.
  int CommandToIndex(UINT id, int startIndex = 0) const;
  // Id, style and image of a button; 0, 0, -1 for an index out of range.
  void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;

  // A locked toolbar keeps its images in a list of its own.
  void SetLocked(BOOL locked) noexcept { locked_ = locked != FALSE; }
  BOOL IsLocked() const noexcept { return locked_ ? TRUE : FALSE; }
  // The locked images; null when the toolbar is not locked.
  CMFCToolBarImages* GetLockedImages() noexcept { return locked_ ? &lockedImages_ : nullptr; }
  // The images of a toolbar that is not locked.
  CMFCToolBarImages* GetImages() noexcept { return &images_; }

 private:
  std::vector<CMFCToolBarButton> buttons_;
  bool locked_ = false;
  CMFCToolBarImages lockedImages_;
  CMFCToolBarImages images_;
};

class CMFCAutoHideBar;

class PLATFORM_API CDockablePane : public CBasePane {
 public:
  BOOL IsAutoHideMode() const noexcept { return autoHide_ ? TRUE : FALSE; }
  // Switches auto-hide on or off; the alignment, bar and timer flag are recorded.
  virtual CMFCAutoHideBar* SetAutoHideMode(BOOL mode, DWORD alignment, CMFCAutoHideBar* bar = nullptr,
                                           BOOL useTimer = TRUE);

  struct AutoHideCall {
    BOOL mode;
    DWORD alignment;
    CMFCAutoHideBar* bar;
    BOOL useTimer;
  };
  const std::vector<AutoHideCall>& autoHideCalls() const noexcept { return autoHideCalls_; }

 private:
  bool autoHide_ = false;
  std::vector<AutoHideCall> autoHideCalls_;
};

class PLATFORM_API CMDIFrameWndEx : public CWnd {
 public:
  // Makes a pane known to the frame (by its window: a pane whose window is gone is not
  // found any more). FALSE for a pane without a window.
  BOOL AddPane(CBasePane* pane);
  // The live pane with that control id, or null.
  CBasePane* GetPane(UINT id) const;
  // Shows or hides the pane; delay and activate are accepted and not used.
  void ShowPane(CBasePane* pane, BOOL show, BOOL delay, BOOL activate);

 private:
  std::vector<HWND> panes_;
};
