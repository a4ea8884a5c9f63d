#pragma once
// The "Pack App" dialog, a developer function of the "Apps" dialog: the user picks an app's
// root folder, "Pack App" checks that it is a valid app, asks where to save the package and
// packs the folder into it, reporting the result in a message box.
//
// The package replaces a chosen existing file only once it is complete: a failed packing
// leaves that file as it was. A target inside the app folder is refused.
#include <utility>

#include "platform/controls.h"
#include "platform/export.h"
#include "uzlib/dlgbase.h"

namespace uZv7m5p1i3199t0 {

// Exported for the project's tests only.
class YV_TEST_API DlgPackageApp : public DlgBase {
  UZ_DECLARE_CLASS()
 public:
  DlgPackageApp(CWnd* parent, const std::pair<const wchar_t*, unsigned>& resource, const Module& module);
  ~DlgPackageApp() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  DECLARE_MESSAGE_MAP()

 protected:
  void OnBnClickedBrowse();
  void OnBnClickedPackageApp();

 private:
  CEdit directoryEdit;
};

}  // namespace uZv7m5p1i3199t0
