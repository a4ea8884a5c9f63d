#pragma once
// The app list of the "Apps" dialog: an owner-drawn list box with one 110-pixel row per
// installed app (icon, name, version, description, an "Active"/"Activate" check box and a
// "Remove" button). It observes the installation record's two name sets and rebuilds its
// rows when the installed set changes, repaints when the active set changes.
//
// A row's buttons keep their row alive while they handle a message: removing an app from
// its own row's button rebuilds the list inside that button's click.
#include <map>
#include <memory>

#include "platform/controls.h"
#include "platform/export.h"
#include "platform/gdi.h"
#include "uzlib/observer.h"
#include "yvbase/basenode.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class AppListBox;
class AppListBoxItem;

// The "Active" / "Activate" check box of a row; its background follows its row's.
class ToggleAppActivationButton : public CButton {
 public:
  ToggleAppActivationButton(const String& name, AppListBoxItem* row);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  COLORREF backgroundColor;
  String appName;

  DECLARE_MESSAGE_MAP()

 protected:
  void OnClicked();
  HBRUSH CtlColor(CDC* dc, UINT kind) override;

 private:
  AppListBoxItem* row_;
  CBrush brush_;
  COLORREF brushColor_ = 0;
};

// The "Remove" button of a row.
class UninstallAppButton : public CMFCButton {
 public:
  UninstallAppButton(const String& name, AppListBoxItem* row);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  String appName;

  DECLARE_MESSAGE_MAP()

 protected:
  void OnClicked();

 private:
  AppListBoxItem* row_;
};

class AppListBoxItem : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  AppListBoxItem(const String& name, AppListBox* list);
  ~AppListBoxItem() override;

  void draw(const DRAWITEMSTRUCT* dis);
  // A row that leaves the list hides its buttons at once (a click may still hold it).
  void hideButtons();
  const String& getAppName() const noexcept { return appName; }

 private:
  String appName;
  bool wasActive = false;
  CFont normalFont;
  CFont boldFont;
  CFont titleFont;
  HICON icon = nullptr;      // the package's
  HICON grayIcon = nullptr;  // the row's own
  std::unique_ptr<ToggleAppActivationButton> toggleButton;
  std::unique_ptr<UninstallAppButton> removeButton;
  HICON removeIcon = nullptr;  // shared
};

class AppListBox : public CListBox, public Observer {
 public:
  AppListBox();
  ~AppListBox() override;

  // Registers on the two sets (once) and builds a row per installed app with a manifest.
  void populate();
  Action::ExecReturn changedNotify(Observer* changed, Observer* cause) override;

  void DrawItem(DRAWITEMSTRUCT* item) override;
  void MeasureItem(MEASUREITEMSTRUCT* item) override;
  int CompareItem(COMPAREITEMSTRUCT* item) override;

  static constexpr int kRowHeight = 110;

 protected:
  // A new window of the list (the dialog opened again) starts without the old rows.
  void PreSubclassWindow() override;
  // Clicks on the list itself do nothing; the buttons are windows of their own.
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;

 private:
  void dropRows();
  void stopObserving();

  std::map<String, SmartPtr<AppListBoxItem>> items;
};

// A greyscale copy of the icon (null for a null icon or when GDI fails): each pixel's blue,
// green and red become trunc(0.21 blue + 0.71 green + 0.07 red) + 30, at most 255; alpha
// stays. The bits are read and written as 32-bit BGRA whatever depth the icon's bitmap has.
YV_TEST_API HICON makeGrayscaleIcon(HICON icon);

}  // namespace uZv7m5p1i3199t0
