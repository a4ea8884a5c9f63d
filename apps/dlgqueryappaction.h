#pragma once
// The question the app manager asks before it installs (mode 0) or removes (mode 1) an app:
// the app's icon, "Install "<name>"?" or "Remove "<name>"?" in bold, the app's description
// in grey, and an OK button "Install" or "Remove" beside "Cancel". DoModal answers IDOK
// only when the user pressed OK.
#include <utility>

#include "apps/apppackage.h"
#include "platform/controls.h"
#include "platform/export.h"
#include "uzlib/dlgbase.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// Exported for the host program, which answers the question on its terminal, and the
// project's tests.
class YV_TEST_API DlgQueryAppAction : public DlgBase {
  UZ_DECLARE_CLASS()
 public:
  enum Mode : unsigned { Install = 0, Remove = 1 };

  DlgQueryAppAction(unsigned mode, AppPackage* package, CWnd* parent,
                    const std::pair<const wchar_t*, unsigned>& resource, const Module& module);
  ~DlgQueryAppAction() override;

  unsigned getMode() const noexcept { return mode; }
  const AppPackage* getPackage() const noexcept { return package.get(); }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  DECLARE_MESSAGE_MAP()

 protected:
  void OnPaint() override;

 private:
  unsigned mode;
  SmartPtr<AppPackage> package;
  CFont normalFont;
  CFont boldFont;
  CButton okButton;
};

}  // namespace uZv7m5p1i3199t0
