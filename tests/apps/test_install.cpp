// The installer builds an app folder under a temporary name in Apps and renames it into
// place last, and removes one by renaming it to such a name first: Apps holds complete apps,
// and what a killed installer leaves is removed by the next start, never listed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "appsfixture.h"
#include "apptest.h"
#include "childprocess.h"
#include "platform/file.h"

namespace appstest {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(AppsTest, AnInstalledFolderAppearsCompleteOrNotAtAll) {
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(exampleFolder("Surveyor"), true)), 0);
  EXPECT_EQ(namesIn(appsFolder()), (std::set<std::string>{"Greeter", "Surveyor"}));
  // An ordinary folder, not the private one the temporary name began as.
  mode_t mask = ::umask(022);
  ::umask(mask);
  for (const char* app : {"Greeter", "Surveyor"}) {
    struct stat st {};
    ASSERT_EQ(::stat((appsFolder() + "/" + app).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask) << app;
  }

  // A package whose last entry does not check out: the installer fails, and nothing of
  // the app is left in Apps.
  using namespace apptest;
  RawEntry broken = entry("res/broken.txt", bytesOf("content"));
  broken.overrideCrc = true;
  broken.crc = 1;
  const std::string package = scratch_ + "/broken.qpk";
  writeFile(package, rawArchive({entry("AppManifest.xml", bytesOf(goodManifest("Broken"))),
                                 entry("libgood.so", readFile(exampleLibrary("Greeter"))), broken}));
  EXPECT_EQ(manager_->installApp(*uZ::fileSystemItemOf(package, false)), 0x880A);
  EXPECT_EQ(namesIn(appsFolder()), (std::set<std::string>{"Greeter", "Surveyor"}));
}

TEST_F(AppsTest, StartUpRemovesWhatAKilledInstallerLeft) {
  makeAppFolder("Apps/Greeter", "Greeter", "libGreeter.so", exampleLibrary("Greeter"));
  // Left by installers killed before and after their last file: neither is an app.
  makeAppFolder("Apps/.yvinstall-a1B2c3", "Surveyor", "libSurveyor.so", exampleLibrary("Surveyor"));
  ASSERT_TRUE(yvplatform::makeFolders(appsFolder() + "/.yvinstall-x9Y8z7/res"));
  // One whose installer still runs (another host process's) holds its lock: it stays.
  makeAppFolder("Apps/.yvinstall-LiVe00", "Live", "libGreeter.so", exampleLibrary("Greeter"));
  auto running = yvplatform::FolderHandle::open(appsFolder() + "/.yvinstall-LiVe00");
  ASSERT_TRUE(running && running->tryLock());
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  EXPECT_EQ(manager_->getInstalledApps(), std::set<String>{String(L"Greeter")});
  EXPECT_EQ(appSet(false), std::set<String>{String(L"Greeter")});
  EXPECT_EQ(namesIn(appsFolder()), (std::set<std::string>{"Greeter", ".yvinstall-LiVe00"}));
  EXPECT_EQ(logLines("Removed ").size(), 2u);
  running.reset();  // that installer was killed after all
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  EXPECT_EQ(namesIn(appsFolder()), std::set<std::string>{"Greeter"});
}

// Killed right after the step that commits it, the installer has installed or removed the
// app whole; the next start lists what is in Apps and clears what the killed run left.
TEST_F(AppsTest, AnInstallerKilledAtItsStepLeavesTheAppWholeOrGone) {
  const std::string greeter = appsFolder() + "/Greeter";
  ASSERT_TRUE(yvplatform::makeFolders(appsFolder()));
  struct Case {
    const char* step;
    bool installedBefore;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"built", false, {"-install", examplePackage("Greeter"), greeter}},
      {"aside", true, {"-uninstall", greeter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    if (c.installedBefore) makeAppFolder("Apps/Greeter", "Greeter", "libGreeter.so", exampleLibrary("Greeter"));
    std::vector<std::string> arguments{c.step};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    yvtest::ChildProcess installer("stoppinginstaller", arguments);
    ASSERT_TRUE(installer.started());
    ASSERT_EQ(installer.readByte(), '!') << "the installer did not reach its step";
    EXPECT_EQ(installer.kill(), -1);
    const std::set<std::string> left = namesIn(appsFolder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->starts_with(".yvinstall-")) << *left.begin();

    manager_.reset();  // the host starts again
    AppManager::cleanup();
    manager_ = AppManager::getInstance();
    ASSERT_EQ(manager_->initInstalledApps(), 0);
    EXPECT_EQ(manager_->getInstalledApps(), std::set<String>{});
    EXPECT_EQ(namesIn(appsFolder()), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace appstest
