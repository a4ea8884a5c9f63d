/*
 * Gives the app tests a host of their own: a scratch folder, a host path inside it, empty
 * installations, the app manager and a scripted user that answers dialogs. SetUp builds these on
 * top of TaskHostTest and TearDown undoes them before the base class goes. The helpers locate
 * example packages and libraries, build app folders and run work on the UI thread.
 */
#include "appsfixture.h"

#include <filesystem>
#include <fstream>

#include "apps/packageaccess.h"
#include "insidehost.h"
#include "platform/file.h"
#include "testsupport.h"
#include "uzbase/apppaths.h"
#include "uzlib/installations.h"

namespace appstest {

namespace fs = std::filesystem;

// The library as a host loads it, so that its dialogs and progress bars show.
::testing::Environment* const g_insideTheHost = ::testing::AddGlobalTestEnvironment(new yvtest::InsideTheHost);

// A failed ASSERT leaves only this helper, not the test that called it, but it keeps the null
// button from being used.
void clickOn(CDialog& dialog, UINT id) {
  CWnd* button = dialog.GetDlgItem(id);
  ASSERT_NE(button, nullptr) << "no control " << id;
  EXPECT_TRUE(yvplatform::clickButton(*button));
}

void AppsTest::SetUp() {
  TaskHostTest::SetUp();
  ASSERT_TRUE(yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvapps-", &scratch_));
  hostFolder_ = scratch_ + "/host";
  ASSERT_TRUE(yvplatform::makeFolders(hostFolder_));
  // A link: the installer finds its libraries beside its real self.
  fs::create_symlink(fs::absolute(yvtest::binDir() + "/AppInstaller"), hostFolder_ + "/AppInstaller");
  uZ::setApplicationFilePath(String(hostFolder_ + "/host"));
  hostApp_->setInstallations(SmartPtr<uZ::AttrContainer>(new uZ::Installations()));
  manager_ = AppManager::getInstance();
  user_ = std::make_shared<yvtest::ScriptedResponder>();
  // Answers each action query with OK, so a test does not hang on the dialog.
  user_->always(L"DlgQueryAppAction", [](CDialog& d) { clickOn(d, IDOK); });
  previousResponder_ = yvplatform::setUserResponder(user_);
}

// The manager reference is dropped before cleanup(), and the installations and host path are reset
// after it.
void AppsTest::TearDown() {
  yvplatform::setUserResponder(previousResponder_);
  manager_.reset();
  AppManager::cleanup();
  hostApp_->setInstallations(nullptr);
  uZ::setApplicationFilePath(String());
  std::error_code ignored;
  // The error code overload does not throw, so a folder that can't be removed won't fail the test.
  // The installer link is removed, not its target.
  fs::remove_all(scratch_, ignored);
  TaskHostTest::TearDown();
}

std::string AppsTest::examplePackage(const std::string& app) {
  return std::string(YV_EXAMPLES_DIR) + "/" + app + ".qpk";
}
std::string AppsTest::exampleFolder(const std::string& app) {
  return std::string(YV_EXAMPLES_DIR) + "/" + app + ".app";
}
std::string AppsTest::exampleLibrary(const std::string& app) { return exampleFolder(app) + "/lib" + app + ".so"; }
std::string AppsTest::fixtureLibrary(const std::string& name) { return yvtest::binDir() + "/lib" + name + ".so"; }

std::string AppsTest::makeAppFolder(const std::string& folderName, const char* name, const std::string& dll,
                                    const std::string& library, const std::string& minimumApi) {
  // "Apps/Foo" lands in the host's folder and plain "Foo" directly in the scratch folder.
  std::string folder = (folderName.rfind("Apps/", 0) == 0 ? hostFolder_ : scratch_) + "/" + folderName;
  EXPECT_TRUE(yvplatform::makeFolders(folder));
  // A null name makes a folder without a manifest, and an empty library one without the file that
  // the manifest names.
  if (name) {
    std::ofstream manifest(folder + "/AppManifest.xml");
    manifest << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppManifest name=\"" << name << "\">\n"
             << "  <attr key=\"app_dll\">" << dll << "</attr>\n";
    if (!minimumApi.empty()) manifest << "  <attr key=\"minimum_required_api\">" << minimumApi << "</attr>\n";
    manifest << "</AppManifest>\n";
  }
  if (!library.empty()) fs::copy_file(library, folder + "/" + dll);
  // With an icon, as apps ship: reading the folder never falls back to the module's.
  fs::copy_file(yvtest::sourceDir() + "/examples/apps/icons/app.ico", folder + "/AppIcon.ico");
  return folder;
}

std::set<String> AppsTest::appSet(bool active) const {
  return uZ::readAppSet(active ? uZ::AppSet::Active : uZ::AppSet::Installed);
}

int AppsTest::onUiResult(const std::function<int()>& work) {
  // The -1 remains if the work did not run.
  int result = -1;
  onUi([&] { result = work(); });
  return result;
}

}  // namespace appstest
