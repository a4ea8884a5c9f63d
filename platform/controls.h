#pragma once
// The standard controls of the window model under MFC's names: buttons (push buttons,
// check boxes, group boxes), MFC's flat button with an image and its menu button, static
// text, single-line edits and list boxes with owner-drawn rows. Each draws itself in
// WM_PAINT through CDC, with the brush and colours its parent answers to WM_CTLCOLORxxx.
//
// A click is WM_LBUTTONDOWN then WM_LBUTTONUP (BM_CLICK sends both): the button reports
// BN_CLICKED to its parent on the release; an automatic check box toggles first. The
// parent's handler may delete the button: nothing of it is touched after the report.
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/gdi.h"
#include "platform/window.h"

using DWORD_PTR = std::uintptr_t;

constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_CENTER = 0x0300;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr LRESULT BST_PUSHED = 4;
constexpr WORD BN_CLICKED = 0;

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_NOSEL = 0x4000;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr LRESULT LB_ERR = -1;

constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem;
  DWORD_PTR itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  DWORD_PTR itemData = 0;
};
struct COMPAREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  HWND hwndItem = nullptr;
  UINT itemID1 = 0;
  DWORD_PTR itemData1 = 0;
  UINT itemID2 = 0;
  DWORD_PTR itemData2 = 0;
};

class PLATFORM_API CButton : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int GetCheck() const noexcept { return check_; }
  void SetCheck(int check);
  // The icon shown beside the text (BM_SETIMAGE with IMAGE_ICON); the button does not own
  // it. Answers the one before.
  HICON SetIcon(HICON icon);
  HICON GetIcon() const noexcept { return image_; }
  UINT GetButtonStyle() const noexcept { return GetStyle() & BS_TYPEMASK; }
  bool isPushed() const noexcept { return pushed_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  // BN_CLICKED to the parent. The handler may destroy this button: nothing touches it after.
  void notifyClicked();
  // The content (icon and text) centred in the rectangle.
  void drawContent(CDC& dc, RECT area, COLORREF textColor);

  int check_ = 0;
  bool pushed_ = false;
  HICON image_ = nullptr;

 private:
  void paintPushButton(CDC& dc, const RECT& r);
  void paintCheckBox(CDC& dc, const RECT& r);
  void paintGroupBox(CDC& dc, const RECT& r);
};

// MFC's flat button: an image and a text, sized to them on request. After a click it draws
// itself released again.
class PLATFORM_API CMFCButton : public CButton {
 public:
  // The image beside the text; the button does not own it (the icons shown are shared).
  void SetImage(HICON icon, BOOL autoDestroy = TRUE);
  // Resizes the window to its image and text with margins, keeping its top-left corner.
  virtual SIZE SizeToContent(BOOL vertical = FALSE);

 protected:
  void OnPaint() override;
  void OnLButtonUp(UINT flags, POINT point) override;
  virtual int extraWidth() const { return 0; }
};

// A button with a menu: the menu opens on the arrow (with m_bDefaultClick on; on any click
// otherwise) and on the down key; choosing an entry reports BN_CLICKED with its command id
// in m_nMenuResult. A click on the face with m_bDefaultClick reports 0. The popup menu is
// answered by the user responder (platform/userinteraction.h).
class PLATFORM_API CMFCMenuButton : public CMFCButton {
 public:
  HMENU m_hMenu = nullptr;
  int m_nMenuResult = 0;
  BOOL m_bOSMenu = TRUE;
  BOOL m_bRightArrow = FALSE;
  BOOL m_bStayPressed = FALSE;
  BOOL m_bDefaultClick = FALSE;

  static constexpr int kArrowWidth = 16;
  // True for a point (client coordinates) on the arrow part.
  bool onArrow(POINT point) const;

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  int extraWidth() const override { return kArrowWidth; }

 private:
  void openMenu();
};

class PLATFORM_API CStatic : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

 protected:
  void OnPaint() override;
};

class PLATFORM_API CEdit : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

 protected:
  void OnPaint() override;
};

class PLATFORM_API CListBox : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int AddString(const wchar_t* text);
  int GetCount() const noexcept { return static_cast<int>(items_.size()); }
  void ResetContent();
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  int GetItemRect(int index, RECT* rect) const;
  int GetTopIndex() const noexcept { return topIndex_; }
  int SetTopIndex(int index);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Owner drawing: called while the list paints, with the paint context in the struct.
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);
  // Sorted owner-drawn lists place a new row before the first row it compares below (< 0).
  virtual int CompareItem(COMPAREITEMSTRUCT* item);

  static constexpr int kScrollBarWidth = 17;

 protected:
  void OnPaint() override;
  // A list's rows belong to its window: a window taken over starts empty.
  void PreSubclassWindow() override;

 private:
  struct Item {
    std::wstring text;
    DWORD_PTR data = 0;
    int height = 0;
  };
  bool ownerDrawn() const noexcept { return (GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  bool hasStrings() const noexcept { return !ownerDrawn() || (GetStyle() & LBS_HASSTRINGS) != 0; }
  int insertItem(int index, LPARAM value);
  int sortedPosition(LPARAM value);
  int itemTop(int index) const;
  bool needsScrollBar() const;

  std::vector<Item> items_;
  int topIndex_ = 0;
};
