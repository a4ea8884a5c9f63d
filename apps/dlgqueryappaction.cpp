/*
 * Asks the user to confirm installing or removing an app. OnInitDialog prepares two fonts, and
 * OnPaint takes the manifest from the package, has textsFor choose the wording for the mode, then
 * sets the captions and draws icon, question and description directly onto the dialog.
 */
#include "apps/dlgqueryappaction.h"

#include "apps/appmessages.h"
#include "apps/resourceids.h"
#include "core/module_globals.h"

namespace uZv7m5p1i3199t0 {
namespace {

struct Texts {
  String caption;
  String ok;
  String question;
  String description;
};

Texts textsFor(unsigned mode, const AppManifest& manifest) {
  // An unknown mode gives four empty strings, which leaves the title and the OK button blank when
  // painted.
  if (mode != DlgQueryAppAction::Install && mode != DlgQueryAppAction::Remove) return {};
  const bool install = mode == DlgQueryAppAction::Install;
  Texts t;
  t.caption = resourceText(install ? IDS_INSTALL_APP_QUERY_TITLE : IDS_UNINSTALL_APP_QUERY_TITLE);
  t.ok = resourceText(install ? IDS_INSTALL_APP : IDS_UNINSTALL_APP);
  t.question =
      formatWithName(resourceText(install ? IDS_INSTALL_APP_QUERY : IDS_UNINSTALL_APP_QUERY), manifest.getName());
  t.description = manifest.getDescription();
  return t;
}

}  // namespace

UZ_IMPLEMENT_CLASS(DlgQueryAppAction, L"DlgQueryAppAction", DlgBase, YV_1_1::theModule())

BEGIN_MESSAGE_MAP(DlgQueryAppAction, DlgBase)
END_MESSAGE_MAP()

DlgQueryAppAction::DlgQueryAppAction(unsigned mode, AppPackage* package, CWnd* parent,
                                     const std::pair<const wchar_t*, unsigned>& resource, const Module& module)
    : DlgBase(parent, resource, module, 100), mode(mode), package(package) {}

DlgQueryAppAction::~DlgQueryAppAction() = default;

void DlgQueryAppAction::DoDataExchange(CDataExchange* dx) {
  DlgBase::DoDataExchange(dx);
  DDX_Control(dx, IDOK, okButton);
}

BOOL DlgQueryAppAction::OnInitDialog() {
  DlgBase::OnInitDialog();
  CenterWindow();
  LOGFONTW lf;
  if (GetObjectW(GetFont(), sizeof lf, &lf) == sizeof lf) {
    normalFont.CreateFontIndirectW(&lf);
    lf.lfWeight = FW_BOLD;
    lf.lfHeight = 16;
    boldFont.CreateFontIndirectW(&lf);
  }
  return TRUE;
}

void DlgQueryAppAction::OnPaint() {
  SmartPtr<const AppManifest> manifest = package ? package->getManifest() : SmartPtr<const AppManifest>();
  // Constructed before the early return because it validates the update region; without it Windows
  // would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (!manifest) return;  // an empty paint
  const Texts texts = textsFor(mode, *manifest);
  // Set on every paint, as the question is drawn.
  SetWindowTextW(texts.caption.str());
  okButton.SetWindowTextW(texts.ok.str());
  dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
  RECT client;
  GetClientRect(&client);
  const RECT c{client.left + 10, client.top + 10, client.right - 10, client.bottom - 10};
  if (HICON icon = package->getIcon()) DrawIconEx(dc.GetSafeHdc(), c.left, c.top, icon, 64, 64, 0, nullptr, DI_NORMAL);
  dc.SelectObject(&boldFont);
  // The 80 leaves room for the 64 wide icon and a gap of 16: with c.left at 10 the icon ends at 74
  // and the text starts at 90.
  RECT question{c.left + 80, c.top, c.right, c.bottom};
  dc.DrawTextW(texts.question.str(), &question, 0);
  dc.SelectObject(&normalFont);
  dc.SetTextColor(RGB(100, 100, 100));
  // Starts 20 below the question to clear its line. With c.left and c.top at 10 the box spans 90
  // to 490 across and 30 to 84 down; text wraps at its width and is clipped below.
  RECT description{c.left + 80, c.top + 20, c.left + 480, c.top + 74};
  dc.DrawTextW(texts.description.str(), &description, DT_WORDBREAK);
  dc.SetTextColor(RGB(0, 0, 0));
}

}  // namespace uZv7m5p1i3199t0
