/*
 * Runs the dialog for managing installed apps: it fills the list, prepares the two buttons and
 * turns clicks into an install, a nested packing dialog or an opened store link. Opening reads the
 * developer flag from the host application; from then on applyDeveloperOptions moves the check
 * box, pack button, install menu and stored flag together. The install button borrows its popup
 * handle from installMenu, so loadInstallMenu replaces both in one go.
 */
#include "apps/dlgmanageapps.h"

#include <mutex>

#include "apps/appmanager.h"
#include "apps/dlgpackageapp.h"
#include "apps/resourceids.h"
#include "attributes/attr.h"
#include "core/module_globals.h"
#include "platform/icon.h"
#include "platform/mfc.h"
#include "platform/resources.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/mainframe.h"
#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr const char* kSourceFile = "dlgmanageapps";

void log(const String& text, int line) {
  YV_1_1::theModels()->appendLogMsgExt(text, Models::kLogLevelInfo, kSourceFile, line, nullptr);
}

// LR_SHARED leaves the icon with the system: loading it again gives the same handle, and the
// dialog must not destroy it.
HICON sharedIcon(unsigned id) {
  return yvplatform::LoadImageW(YV_1_1::theModule().getInstance(), yvplatform::MAKEINTRESOURCEW(id),
                                yvplatform::IMAGE_ICON, 16, 16, yvplatform::LR_SHARED);
}

// The developer-options attribute of the host application, or null. The application's
// attributes are guarded by its own lock (taken by the caller), after the model locks.
Attr<bool>* developerOptionsOf(AppInterface& app) {
  return dynamic_cast<Attr<bool>*>(app.getAttribute(AppInterface::DeveloperOptionsToken));
}

// A missing attribute, or one that is not a bool attribute, reads as off.
bool readDeveloperOptions(AppInterface& app) {
  AllocMain lock(true, YV_1_1::theModels()->context(Models::CurrentContext));
  std::lock_guard<std::recursive_mutex> own(app.attributeLock());
  Attr<bool>* attribute = developerOptionsOf(app);
  return attribute != nullptr && attribute->valueHolder()->value;
}

void writeDeveloperOptions(AppInterface& app, bool on) {
  AllocMainAll locks;
  locks.acquireLocks();
  {
    // The inner block ends this lock before releaseLocks runs, so the locks are given back in the
    // reverse of the order they were taken.
    std::lock_guard<std::recursive_mutex> own(app.attributeLock());
    if (Attr<bool>* attribute = developerOptionsOf(app)) attribute->setValue(on, nullptr, nullptr);
  }
  locks.releaseLocks();
}

}  // namespace

UZ_IMPLEMENT_CLASS(DlgManageApps, L"DlgManageApps", DlgBase, YV_1_1::theModule())

BEGIN_MESSAGE_MAP(DlgManageApps, DlgBase)
ON_BN_CLICKED(IDC_APP_DEVELOPER_TOOLS, OnBnClickedAppDeveloperTools)
ON_BN_CLICKED(IDC_INSTALL_APP_BUTTON, OnBnClickedInstallAppButton)
ON_BN_CLICKED(IDC_PACKAGE_APP_BUTTON, OnBnClickedPackageAppButton)
END_MESSAGE_MAP()

DlgManageApps::DlgManageApps() : DlgManageApps(getSafeMainWnd()) {}

DlgManageApps::DlgManageApps(CWnd* parent) : DlgManageApps(parent, {L"DlgManageApps", 0}, YV_1_1::theModule()) {}

DlgManageApps::DlgManageApps(CWnd* parent, const std::pair<const wchar_t*, unsigned>& resource, const Module& module)
    : DlgBase(parent, resource, module, 100) {
  // Created once per dialog, since OnCtlColor hands out this same brush on each call.
  backgroundBrush.Attach(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
}

DlgManageApps::~DlgManageApps() = default;  // the members go: brush, list and rows, controls, menu

void DlgManageApps::DoDataExchange(CDataExchange* dx) {
  DlgBase::DoDataExchange(dx);
  // Ties the members to their windows. The messages sent to the buttons in OnInitDialog depend on
  // this having run.
  DDX_Control(dx, IDC_APP_LIST_BOX, appList);
  DDX_Control(dx, IDC_INSTALL_APP_BUTTON, installButton);
  DDX_Control(dx, IDC_PACKAGE_APP_BUTTON, packButton);
  DDX_Control(dx, IDC_APP_DEVELOPER_TOOLS, developerOptionsCheck);
}

void DlgManageApps::loadInstallMenu() {
  installMenu.DestroyMenu();  // the one of an earlier opening, or the one being replaced
  const HINSTANCE module =
      AfxFindResourceHandle(yvplatform::MAKEINTRESOURCEW(IDR_INSTALL_APP_MENU), yvplatform::RT_MENU);
  installMenu.Attach(LoadMenuW(module, yvplatform::MAKEINTRESOURCEW(IDR_INSTALL_APP_MENU)));
  CMenu* popup = installMenu.GetSubMenu(0);
  // The button holds a bare handle to a popup that installMenu owns. Destroying the menu also
  // frees that popup, so the handle has to be set anew after each load; it becomes null if the
  // resource has no popup.
  installButton.m_hMenu = popup ? popup->GetSafeHmenu() : nullptr;
}

BOOL DlgManageApps::OnInitDialog() {
  DlgBase::OnInitDialog();
  CenterWindow();
  appList.populate();

  // Face clicks report 0 (install from a package file); the arrow opens the menu.
  installButton.m_bDefaultClick = TRUE;
  // The spaces pad the caption. Text and icon both have to be in place before SizeToContent
  // measures them.
  installButton.SetWindowTextW(L" " + installButton.GetWindowTextW() + L" ");
  installIcon = sharedIcon(IDI_INSTALL_APP_ICON);
  installButton.SendMessageW(BM_SETIMAGE, yvplatform::IMAGE_ICON, reinterpret_cast<LPARAM>(installIcon));
  installButton.SizeToContent();
  loadInstallMenu();

  packIcon = sharedIcon(IDI_PACKAGE_APP_ICON);
  packButton.SendMessageW(BM_SETIMAGE, yvplatform::IMAGE_ICON, reinterpret_cast<LPARAM>(packIcon));
  packButton.SizeToContent();
  // Placed after both buttons have their final size. Only the install rectangle is converted to
  // client coordinates, because the pack rectangle supplies just a width and height: with
  // install.right at 120 and a pack button 90 wide, the pack button runs from 130 to 220.
  RECT install;
  installButton.GetWindowRect(&install);
  ScreenToClient(&install);
  RECT pack;
  packButton.GetWindowRect(&pack);
  packButton.MoveWindow(install.right + 10, install.top, pack.right - pack.left, pack.bottom - pack.top);

  // This also writes the value just read back to the attribute. Without a host application the
  // controls keep the state the template gave them.
  if (AppInterface* app = YV_1_1::theMainApp()) applyDeveloperOptions(readDeveloperOptions(*app));
  return TRUE;
}

void DlgManageApps::applyDeveloperOptions(bool on) {
  // BM_SETCHECK sends no click notification, so this does not re-enter the click handler.
  developerOptionsCheck.SendMessageW(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
  if (on) {
    packButton.ShowWindow(SW_SHOW);
    loadInstallMenu();  // all three entries again, in resource order
  } else {
    packButton.ShowWindow(SW_HIDE);
    // MF_BYCOMMAND also searches submenus, so the entry is found from the top menu. The popup
    // itself survives and the button's handle stays valid; removing an entry that is already gone
    // changes nothing.
    installMenu.RemoveMenu(ID_INSTALL_APP_FROM_FOLDER, MF_BYCOMMAND);
  }
  if (AppInterface* app = YV_1_1::theMainApp()) writeDeveloperOptions(*app, on);
}

void DlgManageApps::OnBnClickedAppDeveloperTools() {
  // Read after the click has toggled the box. BST_CHECKED is 1 and BST_INDETERMINATE is 2, so the
  // mask counts the undecided state as off.
  applyDeveloperOptions((developerOptionsCheck.SendMessageW(BM_GETCHECK) & 1) != 0);
}

// The flag picks between choosing a folder and choosing a package file; both paths go to the same
// manager call. Cancelling, or having no manager, ends it without an install.
void DlgManageApps::installChosen(bool folder) {
  DlgFilename chooser(true, folder);
  chooser.setTitle(folder ? L"DORVU App Package Folder" : L"DORVU App Package");
  if (!folder) chooser.setFilter(L"DORVU App Packages (*.qpk)\n*.qpk");
  if (!chooser.show()) return;
  if (SmartPtr<AppManager> manager = AppManager::getInstance())
    manager->installAndActivateAppWithUI(chooser.getResult());
}

void DlgManageApps::browseOnline() {
  AppInterface* app = YV_1_1::theMainApp();
  if (app == nullptr) return;
  const String link = app->getAppStoreLink();
  // One argument of the opener, never a shell's command line.
  const HINSTANCE opened = ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW returns a number disguised as a handle: above 32 means success, while 2, for
  // example, means file not found.
  if (reinterpret_cast<std::intptr_t>(opened) <= 32)
    log(String(L"The app store link could not be opened (") + String(yvplatform::shellExecuteProblem()) +
            String(L"): ") + link,
        __LINE__);
}

void DlgManageApps::OnBnClickedInstallAppButton() {
  // The face and the menu entries arrive as the same click notification; the menu result tells
  // them apart.
  switch (installButton.m_nMenuResult) {
    case ID_INSTALL_APP_FROM_FOLDER: installChosen(true); break;
    case ID_BROWSE_APPS_ONLINE: browseOnline(); break;
    default: installChosen(false); break;  // the package entry, or a click on the face
  }
}

void DlgManageApps::OnBnClickedPackageAppButton() {
  SmartPtr<DlgPackageApp> dialog(new DlgPackageApp(this, {L"DlgPackageApp", 0}, YV_1_1::theModule()));
  dialog->DoModal();
  dialog.reset();
}

HBRUSH DlgManageApps::OnCtlColor(CDC* dc, CWnd*, UINT) {
  // Text is drawn on the same colour as the brush, or labels would show boxes behind their
  // letters. The returned brush still belongs to the dialog.
  if (dc) dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
  return backgroundBrush;
}

}  // namespace uZv7m5p1i3199t0
