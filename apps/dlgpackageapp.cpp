#include "apps/dlgpackageapp.h"

#include <filesystem>

#include "apps/appmessages.h"
#include "apps/apppackage.h"
#include "apps/appstatus.h"
#include "apps/resourceids.h"
#include "core/module_globals.h"
#include "uzlib/progressbar.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {
namespace {

unsigned validationMessage(int code) {
  switch (code) {
    case kAppManifestMissing: return IDS_ERROR_APP_MANIFEST_NOT_FOUND;
    case kAppManifestUnreadable: return IDS_ERROR_APP_MANIFEST_NOT_READABLE;
    case kAppDllMissing: return IDS_ERROR_APP_DLL_NOT_FOUND;
    case kAppDllNotLoadable: return IDS_ERROR_APP_DLL_NOT_LOADABLE;
    default: return IDS_ERROR_APP_PACKAGE_NOT_READABLE;
  }
}

// The folder of the app the edit names, or null after telling the user why not.
SmartPtr<Directory> chosenFolder(const CEdit& edit) {
  const String text(edit.GetWindowTextW());
  SmartPtr<Directory> folder = text.isEmpty() ? SmartPtr<Directory>() : Directory::fromString(text);
  if (folder && folder->exists()) return folder;
  SyncMessageBoxUserInform(resourceText(IDS_APP_DIRECTORY_NOT_FOUND), MB_ICONINFORMATION, 0);
  return {};
}

// True when the folder reads as an app that validates; otherwise the user was told why.
bool isValidApp(const Directory& folder) {
  SmartPtr<AppPackage> package;
  if (AppPackage::read(folder, package) != 0 || !package) {
    showMessageFromResource(IDS_ERROR_APP_PACKAGE_NOT_READABLE, MB_ICONEXCLAMATION, 0);
    return false;
  }
  if (const int code = package->validate(); code != 0) {
    showMessageFromResource(validationMessage(code), MB_ICONEXCLAMATION, 0);
    return false;
  }
  return true;
}

// The package file the user chose to save, or null when the chooser was cancelled.
SmartPtr<File> chosenTarget(const Directory& folder) {
  const String extension = AppPackage::getAppFileExtension();
  DlgFilename chooser(false, false);
  chooser.setTitle(resourceText(IDS_SAVE_PACKAGE_AS));
  chooser.setFilter(resourceText(IDS_PROMPT_APP_PACKAGES));
  chooser.setDefaultExtension(String(L"*.") + extension);
  const std::filesystem::path path(folder.getFullPath().stringPath());
  const std::string name = (path.has_filename() ? path : path.parent_path()).filename().string();
  chooser.setFileName(String(name) + String(L".") + extension);
  if (!chooser.show()) return {};
  return File::fromString(chooser.getResult());
}

// The package would be written into the folder it packs (links resolved).
bool isInside(const File& target, const Directory& folder) {
  std::error_code ec;
  const std::string t = std::filesystem::weakly_canonical(target.getFullPath().stringPath(), ec).string();
  std::string f = std::filesystem::weakly_canonical(folder.getFullPath().stringPath(), ec).string();
  if (ec) return true;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return t.size() > f.size() && t.compare(0, f.size(), f) == 0 && (t[f.size()] == '/' || f == "/");
}

void reportPacking(int result) {
  if (failureCode(result) == 0) {
    showMessageFromResource(IDS_APP_PACKAGING_SUCCESSFUL, MB_ICONINFORMATION, 0);
    return;
  }
  String text;
  text.printf_apply(resourceText(IDS_APP_PACKAGING_FAILED).c_str(), result);
  SyncMessageBoxUserInform(text, MB_ICONERROR, 0);
}

}  // namespace

UZ_IMPLEMENT_CLASS(DlgPackageApp, L"DlgPackageApp", DlgBase, YV_1_1::theModule())

BEGIN_MESSAGE_MAP(DlgPackageApp, DlgBase)
ON_BN_CLICKED(IDC_BROWSE, OnBnClickedBrowse)
ON_BN_CLICKED(IDC_PACKAGE_APP, OnBnClickedPackageApp)
END_MESSAGE_MAP()

DlgPackageApp::DlgPackageApp(CWnd* parent, const std::pair<const wchar_t*, unsigned>& resource, const Module& module)
    : DlgBase(parent, resource, module, 100) {}

DlgPackageApp::~DlgPackageApp() = default;

void DlgPackageApp::DoDataExchange(CDataExchange* dx) {
  DlgBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_APP_DIRECTORY, directoryEdit);
}

BOOL DlgPackageApp::OnInitDialog() {
  DlgBase::OnInitDialog();
  CenterWindow();
  return TRUE;
}

void DlgPackageApp::OnBnClickedBrowse() {
  DlgFilename chooser(true, true);
  chooser.setTitle(L"DORVU App Package Folder");
  if (!chooser.show()) return;
  if (SmartPtr<Directory> folder = Directory::fromString(chooser.getResult()))
    directoryEdit.SetWindowTextW(folder->getFullPath().str());
}

void DlgPackageApp::OnBnClickedPackageApp() {
  SmartPtr<Directory> folder = chosenFolder(directoryEdit);
  if (!folder || !isValidApp(*folder)) return;
  SmartPtr<File> target = chosenTarget(*folder);
  if (!target) return;
  if (isInside(*target, *folder)) {
    reportPacking(kAppFailed);  // the package would be packed into itself
    return;
  }
  ProgressBar progress(resourceText(IDS_PACKING_APP), this, 0, -1, true, ProgressBar::NULL_TOKENS);
  // Written under a temporary name and renamed onto the target once complete: an existing
  // file is replaced only by a whole package.
  const int result = AppPackage::pack(*folder, *target, AppPackage::ExistingTarget::Replace);
  OnOK();
  reportPacking(result);
}

}  // namespace uZv7m5p1i3199t0
