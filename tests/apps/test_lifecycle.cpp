// The app manager end to end with real app libraries: installing from a package and from
// a folder, activation with the app's own host and module handle, notifications, the
// library really gone after deactivation, removal, the active set across a restart, and
// every status code from a fixture that provokes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "appsfixture.h"
#include "platform/file.h"
#include "platform/module.h"
#include "testsupport.h"
#include "uzbase/apppaths.h"
#include "uzlib/models.h"

namespace appstest {
namespace {

namespace fs = std::filesystem;

template <class F>
F* appFn(HINSTANCE module, const char* name) {
  return reinterpret_cast<F*>(yvplatform::getProcAddress(module, name));
}

HINSTANCE moduleOf(AppManager& manager, const wchar_t* name) {
  SmartPtr<const AppPackage> package = manager.getAppPackage(String(name));
  return package ? package->getModule() : nullptr;
}

TEST_F(AppsTest, InstallActivateNotifyDeactivateUninstall) {
  // A folder of the app's name exists already: the copy goes to "Greeter 1".
  ASSERT_TRUE(yvplatform::makeFolders(appsFolder() + "/Greeter"));
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  const std::string installed = appsFolder() + "/Greeter 1";
  ASSERT_TRUE(fs::is_regular_file(installed + "/AppManifest.xml"));
  EXPECT_EQ(appSet(false), std::set<String>{String(L"Greeter")});
  EXPECT_EQ(manager_->getInstalledApps(), std::set<String>{String(L"Greeter")});

  // Activation on the UI thread, as the host does it.
  ASSERT_EQ(onUiResult([&] { return manager_->activateApp(L"Greeter"); }), 0);
  const HINSTANCE module = moduleOf(*manager_, L"Greeter");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(appFn<HINSTANCE()>(module, "greeterStartedWith")(), module);
  EXPECT_TRUE(appFn<bool()>(module, "greeterTaskRegistered")());
  // The handle the app's own Module reports finds its package, and through it its host.
  SmartPtr<const AppPackage> found = manager_->getAppPackage(appFn<HINSTANCE()>(module, "greeterModuleHandle")());
  ASSERT_EQ(found, manager_->getAppPackage(String(L"Greeter")));
  SmartPtr<uZ::AppPackage_1_1> package = uZ::toAppPackage_1_1(found);
  ASSERT_TRUE(package);
  ASSERT_TRUE(package->getAppHostImpl());
  EXPECT_EQ(package->getAppHostImpl()->getAppName(), String(L"Greeter"));
  EXPECT_EQ(uZ::appHostImplOf(appFn<HINSTANCE()>(module, "greeterModuleHandle")()), package->getAppHostImpl());
  EXPECT_FALSE(uZ::appHostImplOf(yvplatform::thisModuleHandle()));
  EXPECT_EQ(appSet(true), std::set<String>{String(L"Greeter")});
  ASSERT_EQ(usage().size(), 1u);
  EXPECT_EQ(usage()[0].message, "Activated app Greeter in version 1.2.0.0");
  EXPECT_EQ(usage()[0].fields.at("apiVersion"), "1");
  EXPECT_EQ(usage()[0].fields.at("appVersion"), "1.2.0.0");

  // Notifications reach the app.
  SmartPtr<ModelContext> context = newContext(1, false);
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  manager_->informWorkspaceOpened(*context);
  manager_->informViewOpened(*viewer);
  manager_->informActiveViewChanged(*viewer);
  manager_->informViewClosed(*viewer);
  manager_->informWorkspaceClosed(*context);
  auto seen = appFn<int(int)>(module, "greeterSeen");
  EXPECT_TRUE(waitFor([&] { return seen(0) == 1 && seen(1) == 1 && seen(2) == 1 && seen(3) == 1 && seen(4) == 1; }));

  // Deactivated: shut down and unloaded, nothing of it left mapped.
  ASSERT_EQ(onUiResult([&] { return manager_->deactivateApp(L"Greeter"); }), 0);
  EXPECT_EQ(moduleOf(*manager_, L"Greeter"), nullptr);
  EXPECT_FALSE(package->getAppHostImpl());
  EXPECT_FALSE(uZ::appHostImplOf(module));
  EXPECT_FALSE(yvplatform::isLibraryLoaded(installed + "/libGreeter.so"));
  EXPECT_TRUE(appSet(true).empty());

  ASSERT_EQ(manager_->uninstallApp(L"Greeter"), 0);
  EXPECT_FALSE(yvplatform::pathExists(installed));
  EXPECT_TRUE(yvplatform::isFolder(appsFolder() + "/Greeter"));  // not the app's: left alone
  EXPECT_FALSE(manager_->getAppPackage(String(L"Greeter")));
  EXPECT_TRUE(appSet(false).empty());
}

TEST_F(AppsTest, InstallsFromAFolderAndTheActiveSetSurvivesARestart) {
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(exampleFolder("Surveyor"), true)), 0);
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  ASSERT_EQ(manager_->activateApp(L"Surveyor"), 0);
  EXPECT_TRUE(fs::is_regular_file(appsFolder() + "/Surveyor/AppManifest.xml"));

  // The host goes and comes back: the manager finds both apps and starts the active one.
  manager_.reset();
  AppManager::cleanup();
  EXPECT_FALSE(yvplatform::isLibraryLoaded(appsFolder() + "/Surveyor/libSurveyor.so"));
  manager_ = AppManager::getInstance();
  EXPECT_TRUE(manager_->getInstalledApps().empty());
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  EXPECT_EQ(manager_->getInstalledApps(), (std::set<String>{String(L"Greeter"), String(L"Surveyor")}));
  ASSERT_EQ(manager_->initActiveApps(), 0);
  EXPECT_NE(moduleOf(*manager_, L"Surveyor"), nullptr);
  EXPECT_EQ(moduleOf(*manager_, L"Greeter"), nullptr);
  EXPECT_TRUE(yvplatform::isLibraryLoaded(appsFolder() + "/Surveyor/libSurveyor.so"));
}

TEST_F(AppsTest, StartUpDropsAppsThatAreGoneOrFailToStart) {
  makeAppFolder("Apps/Broken", "Broken", "libBroken.so", fixtureLibrary("failingapp"));
  makeAppFolder("Apps/Greeter", "Greeter", "libGreeter.so", exampleLibrary("Greeter"));
  uZ::editAppSet(uZ::AppSet::Active, [](std::set<String>& names) {
    names = {String(L"Broken"), String(L"Greeter"), String(L"Vanished")};
    return true;
  });
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  EXPECT_EQ(appSet(true), (std::set<String>{String(L"Broken"), String(L"Greeter")}));  // "Vanished" is gone
  ASSERT_EQ(manager_->initActiveApps(), 0);
  EXPECT_EQ(appSet(true), std::set<String>{String(L"Greeter")});
  EXPECT_NE(moduleOf(*manager_, L"Greeter"), nullptr);
}

// Each status code from the fixture that provokes it.
TEST_F(AppsTest, StatusCodes) {
  const std::string greeter = exampleLibrary("Greeter");
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the source path to install
    int expected;
  };
  std::ofstream(scratch_ + "/notxml.xml") << "<<<";
  const std::vector<Case> cases = {
      {"no manifest", [&] { return makeAppFolder("src/nomanifest", nullptr, "libGreeter.so", greeter); }, 0x8800},
      {"unreadable manifest",
       [&] {
         std::string f = makeAppFolder("src/unreadable", "Unreadable", "libGreeter.so", greeter);
         std::ofstream(f + "/AppManifest.xml", std::ios::trunc) << "this is no manifest <";
         return f;
       },
       0x8801},
      {"library missing", [&] { return makeAppFolder("src/nolib", "NoLib", "libGreeter.so", ""); }, 0x8802},
      {"library not loadable",
       [&] {
         std::string f = makeAppFolder("src/junk", "Junk", "libJunk.so", "");
         std::ofstream(f + "/libJunk.so") << "not a shared object";
         return f;
       },
       0x8803},
      {"entry point missing",
       [&] {
         return makeAppFolder("src/noshutdown", "NoShutdown", "libNoShutdown.so", fixtureLibrary("noshutdownapp"));
       },
       0x8803},
      {"incompatible API", [&] { return makeAppFolder("src/newer", "Newer", "libGreeter.so", greeter, "1.2.0.0.0"); },
       20},
      {"already installed", [&] { return examplePackage("Greeter"); }, 0x8804},
      {"unsafe name", [&] { return makeAppFolder("src/evil", "../Evil", "libGreeter.so", greeter); }, 0x8801},
      {"copy that does not read",
       [&] {
         // The library is a link by absolute path: inside the source folder, outside the copy.
         std::string f = makeAppFolder("src/linked", "Linked", "libLinked.so", "");
         fs::copy_file(greeter, f + "/real.so");
         fs::create_symlink(f + "/real.so", f + "/libLinked.so");
         return f;
       },
       0x8802},
      {"installer failing",
       [&] {
         fs::remove(hostFolder_ + "/AppInstaller");
         return makeAppFolder("src/late", "Late", "libGreeter.so", greeter);
       },
       0x880A},
  };
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  for (const Case& c : cases) {
    const std::string source = c.make();
    const bool folder = yvplatform::isFolder(source);
    EXPECT_EQ(manager_->installApp(*uZ::fileSystemItemOf(source, folder)), c.expected) << c.what;
  }
  // Nothing but the one good app was mapped or left in Apps, and nothing left it.
  EXPECT_EQ(manager_->getInstalledApps(), std::set<String>{String(L"Greeter")});
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(appsFolder())) folders.insert(entry.path().filename().string());
  EXPECT_EQ(folders, std::set<std::string>{"Greeter"});
  EXPECT_FALSE(fs::exists(hostFolder_ + "/Evil"));

  // A start-up that fails, and the generic failures.
  makeAppFolder("Apps/Failing", "Failing", "libFailing.so", fixtureLibrary("failingapp"));
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  EXPECT_EQ(manager_->activateApp(L"Failing"), 0x8803);
  EXPECT_FALSE(yvplatform::isLibraryLoaded(appsFolder() + "/Failing/libFailing.so"));
  // A start-up that throws fails alike, and the log tells what it threw.
  makeAppFolder("Apps/Throwing", "Throwing", "libThrowing.so", fixtureLibrary("throwingapp"));
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  EXPECT_EQ(manager_->activateApp(L"Throwing"), 0x8803);
  EXPECT_FALSE(yvplatform::isLibraryLoaded(appsFolder() + "/Throwing/libThrowing.so"));
  EXPECT_EQ(logLines("yvAppStartup threw: no start today").size(), 1u);
  EXPECT_EQ(manager_->activateApp(L"Nobody"), 1);
  EXPECT_EQ(manager_->deactivateApp(L"Nobody"), 1);
  EXPECT_EQ(manager_->uninstallApp(L"Nobody"), 1);
}

TEST_F(AppsTest, TheUserFormsConfirmAndReport) {
  user_->once(L"DlgQueryAppAction", [](CDialog& d) { clickOn(d, IDCANCEL); });  // the first question is declined
  auto install = [&](const std::string& path) {
    return onUiResult([&] { return manager_->installAndActivateAppWithUI(String(path)); });
  };
  auto remove = [&] { return onUiResult([&] { return manager_->uninstallAppWithUI(L"Greeter"); }); };
  EXPECT_EQ(install(examplePackage("Greeter")), 23);
  EXPECT_TRUE(user_->read(user_->messages).empty());
  EXPECT_EQ(install(examplePackage("Greeter")), 0);
  EXPECT_NE(moduleOf(*manager_, L"Greeter"), nullptr);
  EXPECT_EQ(install(examplePackage("Greeter")), 0x8804);
  EXPECT_EQ(install(scratch_ + "/nothing here"), 3);
  EXPECT_EQ(remove(), 0);
  EXPECT_EQ(remove(), 3);
  // Shown for the installation and for the refused second one.
  EXPECT_EQ(user_->read(user_->progress),
            (std::vector<std::wstring>{L"Installing Greeter...", L"Installing Greeter..."}));
  const std::vector<yvtest::ScriptedResponder::Message> expected = {
      {L"\"Greeter\" successfully installed!", 64},
      {L"Error: The app is already installed.", 48},
      {L"Error: The app package is invalid or cannot be read.", 48},
      {L"\"Greeter\" successfully removed!", 64},
      {L"Failed to remove \"Greeter\". (Error Code: 3)", 48},
  };
  EXPECT_EQ(user_->read(user_->messages), expected);
  // Asked four times: three installations and the removal that found its package.
  EXPECT_EQ(user_->read(user_->dialogs).size(), 4u);
}

// Without anyone to answer, the forms go no further than the question and log what they show.
TEST_F(AppsTest, TheUserFormsDeclineWithoutAResponder) {
  yvplatform::setUserResponder(nullptr);
  EXPECT_EQ(onUiResult([&] { return manager_->installAndActivateAppWithUI(String(examplePackage("Greeter"))); }), 23);
  EXPECT_FALSE(manager_->getAppPackage(L"Greeter"));
  EXPECT_EQ(onUiResult([&] { return manager_->uninstallAppWithUI(L"Greeter"); }), 3);
  EXPECT_EQ(logLines("Message (exclamation): Failed to remove \"Greeter\". (Error Code: 3)").size(), 1u);
}

// The installer is started by the very path that was checked, never looked up by name.
TEST_F(AppsTest, TheCheckedInstallerIsTheOneStarted) {
  const std::string decoy = scratch_ + "/decoy";
  ASSERT_TRUE(yvplatform::makeFolders(decoy));
  std::ofstream(decoy + "/AppInstaller") << "#!/bin/sh\nexit 7\n";
  fs::permissions(decoy + "/AppInstaller", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", (decoy + ":" + saved).c_str(), 1);
  const String cwd = uZ::getCurrentDirectoryPath();
  uZ::setCurrentDirectoryPath(String(decoy));
  const int result = manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false));
  uZ::setCurrentDirectoryPath(cwd);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(result, 0);
}

// A folder the host cannot write is recorded (no elevation here) and the installer runs as
// the current user.
TEST_F(AppsTest, AnUnwritableAppsFolderIsLogged) {
  uZ::setWritableCheckForTests([](const std::string&) { return false; });
  const int result = manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false));
  uZ::setWritableCheckForTests(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(logLines("The app folder is not writable").size(), 1u);
}

}  // namespace
}  // namespace appstest

namespace appstest {
namespace {

// An app name reaches the installer as one argument: nothing in it is read as a command
// line (no shell, no quoting to escape).
TEST_F(AppsTest, AnAppNameIsOneInstallerArgument) {
  const std::string name = "Probe \" $(touch pwned) & ; more";  // refused: the quote
  EXPECT_EQ(manager_->installApp(*uZ::fileSystemItemOf(
                makeAppFolder("src/quote", name.c_str(), "libGreeter.so", exampleLibrary("Greeter")), true)),
            0x8801);
  const std::string plain = "Probe $(touch pwned) & ; more";
  const std::string source = makeAppFolder("src/plain", plain.c_str(), "libGreeter.so", exampleLibrary("Greeter"));
  const String cwd = uZ::getCurrentDirectoryPath();
  uZ::setCurrentDirectoryPath(String(scratch_));
  const int result = manager_->installApp(*uZ::fileSystemItemOf(source, true));
  uZ::setCurrentDirectoryPath(cwd);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::is_regular_file(appsFolder() + "/" + plain + "/libGreeter.so"));
  EXPECT_FALSE(fs::exists(scratch_ + "/pwned"));
  EXPECT_FALSE(fs::exists(hostFolder_ + "/pwned"));
}

}  // namespace
}  // namespace appstest
