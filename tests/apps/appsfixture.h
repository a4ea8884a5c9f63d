#pragma once
// The host for the app-manager tests: the task tests' host (UI thread, main window,
// permissions, usage records) with an installation record, a host folder of its own in a
// private temporary folder (the installer beside it), the manager, and a scripted user who
// confirms every question unless told otherwise.
#include <deque>
#include <string>
#include <vector>

#include "apps/appmanager.h"
#include "apps/apppackage.h"
#include "apps/apppackage_1_1.h"
#include "apps/packageaccess.h"
#include "scriptedresponder.h"
#include "taskfixture.h"

namespace appstest {

using namespace hosttest;
using uZ::AppManager;
using uZ::AppPackage;

// Clicks a dialog's button of that id.
void clickOn(CDialog& dialog, UINT id);

class AppsTest : public TaskHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Built example apps: the package file and the staged app folder of each.
  static std::string examplePackage(const std::string& app);
  static std::string exampleFolder(const std::string& app);
  static std::string exampleLibrary(const std::string& app);
  // A library built for the tests (a fixture app) in the build folder.
  static std::string fixtureLibrary(const std::string& name);

  // An app folder under parent made by hand: a manifest (or none when name is null), the
  // library copied from `library` under the name `dll` (none when library is empty).
  std::string makeAppFolder(const std::string& folderName, const char* name, const std::string& dll,
                            const std::string& library, const std::string& minimumApi = "");

  std::string appsFolder() const { return hostFolder_ + "/Apps"; }
  std::set<String> appSet(bool active) const;
  // Runs the work on the UI thread, as the host calls the manager.
  int onUiResult(const std::function<int()>& work);

  std::string scratch_;     // private temporary folder
  std::string hostFolder_;  // the host executable's folder: Apps and the installer
  SmartPtr<AppManager> manager_;
  std::shared_ptr<yvtest::ScriptedResponder> user_;
  std::shared_ptr<yvplatform::UserResponder> previousResponder_;
};

}  // namespace appstest
