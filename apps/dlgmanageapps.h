#pragma once
// The "Apps" dialog: the installed apps in the app list (apps/applistbox.h), the Install
// menu button (from a package file, from an unpacked app folder, the online app store),
// "Pack App..." and the "Developer Options" switch, which shows or hides the two developer
// functions (packing, installing a folder). The switch is the host application object's
// attribute 247, so it lasts from one opening of the dialog to the next.
//
//   uZ::DlgManageApps dialog;  // over the host's main window, from this library's resources
//   dialog.DoModal();
#include <utility>

#include "apps/applistbox.h"
#include "platform/controls.h"
#include "platform/export.h"
#include "platform/menu.h"
#include "uzlib/dlgbase.h"

namespace uZv7m5p1i3199t0 {

class YV_API DlgManageApps : public DlgBase {
  UZ_DECLARE_CLASS()
 public:
  // Without arguments: over the host's main window (getSafeMainWnd), with the template
  // "DLGMANAGEAPPS" of this library's resources.
  DlgManageApps();
  explicit DlgManageApps(CWnd* parent);
  DlgManageApps(CWnd* parent, const std::pair<const wchar_t*, unsigned>& resource, const Module& module);
  ~DlgManageApps() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  DECLARE_MESSAGE_MAP()

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
  void OnBnClickedAppDeveloperTools();
  void OnBnClickedInstallAppButton();
  void OnBnClickedPackageAppButton();

 private:
  void applyDeveloperOptions(bool on);
  void loadInstallMenu();
  void installChosen(bool folder);
  void browseOnline();

  CMFCMenuButton installButton;
  CMenu installMenu;
  HICON installIcon = nullptr;
  CMFCButton packButton;
  HICON packIcon = nullptr;
  CButton developerOptionsCheck;
  AppListBox appList;
  CBrush backgroundBrush;
};

}  // namespace uZv7m5p1i3199t0
