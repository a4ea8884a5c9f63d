// An app's library is closed only once nothing of the app runs any more: its events in
// flight and its worker are done; and the manager and an app's host cannot be freed under
// a thread that holds them.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "appsfixture.h"
#include "platform/module.h"

namespace appstest {
namespace {

// Resident memory of the process in bytes (0 when it cannot be read).
long long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * 4096;
}

// The sanitizers keep freed memory in quarantine and shadow, so resident memory says
// nothing about leaks there (their own leak check covers those builds).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryMeaningful = false;
#else
constexpr bool kResidentMemoryMeaningful = true;
#endif

TEST_F(AppsTest, HundredCyclesLeaveNothingOfTheAppRunning) {
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Surveyor"), false)), 0);
  const std::string library = appsFolder() + "/Surveyor/libSurveyor.so";
  // Events go to new worker threads: a context in state 2 without an execution thread.
  SmartPtr<ModelContext> context = newContext(2, false);
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  manager_->informWorkspaceOpened(*context);
  long long afterWarmUp = 0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    if (cycle == 10) afterWarmUp = residentBytes();
    ASSERT_EQ(manager_->activateApp(L"Surveyor"), 0) << cycle;
    SmartPtr<const AppPackage> package = manager_->getAppPackage(String(L"Surveyor"));
    const HINSTANCE module = package->getModule();
    auto calls = reinterpret_cast<long (*)()>(yvplatform::getProcAddress(module, "surveyorWorkerCalls"));
    ASSERT_TRUE(calls);
    ASSERT_TRUE(waitFor([&] { return calls() > 0; })) << cycle;
    // Deliveries on their way when the app goes (the workspace, wrapped at activation, is
    // closed and opened again).
    manager_->informViewOpened(*viewer);
    manager_->informWorkspaceClosed(*context);
    manager_->informWorkspaceOpened(*context);
    ASSERT_EQ(manager_->deactivateApp(L"Surveyor"), 0) << cycle;
    ASSERT_FALSE(yvplatform::isLibraryLoaded(library)) << cycle;
  }
  EXPECT_TRUE(logLines("Calls into app").empty());
  // Flat after the first cycles: 90 more cycles leave no more than a few pages of growth
  // (a leak of one app host, its wrappers or the library's mapping per cycle would not).
  if (kResidentMemoryMeaningful && afterWarmUp > 0) {
    EXPECT_LT(residentBytes() - afterWarmUp, 4ll << 20) << "resident memory grew over 90 cycles";
  }
}

// The SelfStop fixture app, active with a workspace open (its events go to worker threads
// of their own), whose view-opened listeners are held inside the app until the test lets
// them go: events in flight for as long as the test needs them, at any speed.
class HeldEventsTest : public AppsTest {
 protected:
  void SetUp() override {
    AppsTest::SetUp();
    makeAppFolder("Apps/SelfStop", "SelfStop", "libSelfStop.so", fixtureLibrary("selfstopapp"));
    ASSERT_EQ(manager_->initInstalledApps(), 0);
    context_ = newContext(2, false);
    ASSERT_EQ(onUiResult([&] { return manager_->activateApp(L"SelfStop"); }), 0);
    package_ = uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"SelfStop")));
    auto* setHook = reinterpret_cast<void (*)(void (*)(void*), void*)>(
        yvplatform::getProcAddress(package_->getModule(), "selfStopSetHook"));
    setHook(&HeldEventsTest::hold, this);
  }
  void TearDown() override {
    release();
    package_.reset();
    AppsTest::TearDown();
  }

  static void hold(void* self) {
    auto* t = static_cast<HeldEventsTest*>(self);
    std::unique_lock<std::mutex> l(t->lock_);
    ++t->held_;
    t->changed_.wait(l, [t] { return t->released_; });
  }
  void release() {
    std::lock_guard<std::mutex> l(lock_);
    released_ = true;
    changed_.notify_all();
  }
  // Views opened, the manager told of each; true once each of their listeners is held.
  bool openHeldViews(int n) {
    for (int i = 0; i < n; ++i) {
      viewers_.push_back(openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard));
      manager_->informViewOpened(*viewers_.back());
    }
    return waitFor([&] {
      std::lock_guard<std::mutex> l(lock_);
      return held_ == n;
    });
  }
  static bool aDrainWaits() {
    return waitFor([] { return yvplatform::CallGate::drainsWaiting() > 0; });
  }
  std::string library() const { return appsFolder() + "/SelfStop/libSelfStop.so"; }

  SmartPtr<ModelContext> context_;
  SmartPtr<uZ::AppPackage_1_1> package_;
  std::vector<SmartPtr<uZ::BaseViewer>> viewers_;
  std::mutex lock_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

// Before the mend the events handed to worker threads could still run in the app's code
// after its library was closed.
TEST_F(HeldEventsTest, EventsInFlightFinishBeforeTheLibraryCloses) {
  ASSERT_TRUE(openHeldViews(3));
  SmartPtr<YVAppHost::YVAppHostImpl> impl = package_->getAppHostImpl();
  EXPECT_GT(impl->eventsInFlight(), 0);
  std::future<int> deactivated = std::async(std::launch::async, [&] { return manager_->deactivateApp(L"SelfStop"); });
  const bool draining = aDrainWaits();
  const bool closed = impl->callGate()->isClosed();
  const bool loaded = yvplatform::isLibraryLoaded(library());
  release();  // before any check can return: the deactivation waits for the listeners
  ASSERT_TRUE(draining);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(loaded) << "closed under the listeners";
  EXPECT_EQ(deactivated.get(), 0);
  EXPECT_EQ(impl->eventsInFlight(), 0);
  EXPECT_FALSE(yvplatform::isLibraryLoaded(library()));
}

// A scripted host waits for the apps' answers to a new view before it renders it.
TEST_F(HeldEventsTest, WaitForAppEventsReturnsOnceTheEventsInFlightWereDelivered) {
  ASSERT_TRUE(openHeldViews(3));
  std::future<bool> waited = std::async(std::launch::async, [&] { return manager_->waitForAppEvents(60000); });
  const bool draining = aDrainWaits();
  release();
  ASSERT_TRUE(draining);
  EXPECT_TRUE(waited.get());
  SmartPtr<YVAppHost::YVAppHostImpl> impl = package_->getAppHostImpl();
  EXPECT_EQ(impl->eventsInFlight(), 0) << "each listener ran to its end";
  EXPECT_FALSE(impl->callGate()->isClosed()) << "the app stays open for more";
}

// The manager a caller holds outlives a cleanup meanwhile.
TEST_F(AppsTest, CleanupDoesNotFreeTheManagerUnderACaller) {
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  SmartPtr<AppManager> held = AppManager::getInstance();
  AppManager::cleanup();
  EXPECT_EQ(held->getInstalledApps(), std::set<String>{String(L"Greeter")});
  EXPECT_NE(AppManager::getInstance(), held);
}

// App threads look their host up while the UI thread stops and starts the app.
TEST_F(AppsTest, TheHostImplOfARunningAppIsHeldByItsReader) {
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Greeter"), false)), 0);
  SmartPtr<uZ::AppPackage_1_1> package = uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Greeter")));
  std::atomic<bool> stop{false};
  std::atomic<long> seen{0};
  std::thread reader([&] {
    while (!stop) {
      if (SmartPtr<YVAppHost::YVAppHostImpl> impl = package->getAppHostImpl()) {
        if (impl->getAppName() == String(L"Greeter")) ++seen;
        impl->getAPIVersion();
      }
    }
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(onUiResult([&] { return manager_->activateApp(L"Greeter"); }), 0);
    ASSERT_EQ(onUiResult([&] { return manager_->deactivateApp(L"Greeter"); }), 0);
  }
  stop = true;
  reader.join();
  EXPECT_FALSE(package->getAppHostImpl());
}

}  // namespace
}  // namespace appstest
