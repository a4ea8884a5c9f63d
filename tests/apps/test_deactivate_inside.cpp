// An app deactivated while its own code is on the stack: from its task or its listener, on
// the UI thread and on a worker, and while its worker waits for the UI thread. The library
// goes once the app's call has returned into it, and nothing waits for itself.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "appsfixture.h"
#include "host/yvtaskdispatcher.h"
#include "platform/module.h"
#include "uzlib/command.h"

namespace appstest {
namespace {

// What the app's hook does: deactivates the app through the manager, as a host command run
// from the app's own callback would.
struct Stopper {
  AppManager* manager = nullptr;
  std::atomic<int> calls{0};
  std::atomic<int> result{-1};
  std::atomic<DWORD> thread{0};

  static void hook(void* self) {
    auto* s = static_cast<Stopper*>(self);
    s->thread = yvplatform::GetCurrentThreadId();
    s->result = s->manager->deactivateApp(L"SelfStop");
    ++s->calls;
  }
};

class SelfStopTest : public AppsTest {
 protected:
  void SetUp() override {
    AppsTest::SetUp();
    makeAppFolder("Apps/SelfStop", "SelfStop", "libSelfStop.so", fixtureLibrary("selfstopapp"));
    ASSERT_EQ(manager_->initInstalledApps(), 0);
    stopper_.manager = manager_.get();
  }

  std::string library() const { return appsFolder() + "/SelfStop/libSelfStop.so"; }

  // Activates the app on the UI thread and gives it the hook; its package.
  SmartPtr<uZ::AppPackage_1_1> start() {
    EXPECT_EQ(onUiResult([&] { return manager_->activateApp(L"SelfStop"); }), 0);
    SmartPtr<uZ::AppPackage_1_1> package = uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"SelfStop")));
    auto* setHook = reinterpret_cast<void (*)(void (*)(void*), void*)>(
        yvplatform::getProcAddress(package->getModule(), "selfStopSetHook"));
    setHook(&Stopper::hook, &stopper_);
    return package;
  }

  Stopper stopper_;
};

TEST_F(SelfStopTest, ItsTaskOrListenerDeactivatesItsOwnApp) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  struct Case {
    const char* what;
    std::uint32_t contextState;  // below 2: events are delivered on the notifying thread
    bool executionThread;
    bool onUiThread;  // where the hook is expected to run
    std::function<void(SmartPtr<YVTask>&, SmartPtr<ModelContext>&)> trigger;
  };
  const std::vector<Case> cases = {
      {"task on the UI thread", 1, false, true, [&](SmartPtr<YVTask>& task, auto&) { onUi([&] { task->perform(); }); }},
      {"task from a worker, routed to the UI thread", 1, false, true,
       [&](SmartPtr<YVTask>& task, auto&) {
         std::thread([&] { task->perform(); }).join();
         drainUi();
       }},
      {"listener on the UI thread", 1, false, true,
       [&](auto&, auto&) { onUi([&] { manager_->informViewOpened(*viewer); }); }},
      {"listener on the context's execution thread", 2, true, false,
       [&](auto&, SmartPtr<ModelContext>& context) {
         manager_->informViewOpened(*viewer);
         // Queued behind the event: once it ran, the thread has let go of the event's item.
         std::promise<void> behind;
         context->getExecutionThread()->addFunctorToQueue(
             SmartPtr<uZ::GenericFunctor>(uZ::FunctionPtrFunctor::create([&] { behind.set_value(); })));
         behind.get_future().wait();
       }},
  };
  for (const Case& c : cases) {
    SmartPtr<ModelContext> context = newContext(c.contextState, c.executionThread);
    SmartPtr<uZ::AppPackage_1_1> package = start();
    SmartPtr<YVTask> task = package->getAppHostImpl()->getRegisteredTask(L"Stop");
    ASSERT_TRUE(task) << c.what;
    stopper_.calls = 0;
    c.trigger(task, context);
    EXPECT_EQ(stopper_.calls.load(), 1) << c.what;
    EXPECT_EQ(stopper_.result.load(), 0) << c.what;
    EXPECT_EQ(stopper_.thread.load() == ui_->getThreadID(), c.onUiThread) << c.what;
    EXPECT_FALSE(package->isActive()) << c.what;
    EXPECT_FALSE(yvplatform::isLibraryLoaded(library())) << c.what;
    task.reset();
  }
  EXPECT_TRUE(appSet(true).empty());
  EXPECT_TRUE(logLines("Calls into app").empty());  // no drain ran out
}

// The host application hears of the app's Module before the app shuts down.
class UnloadRecorder : public uZ::AppInterface {
 public:
  void onModuleUnload(const Module& module) override {
    std::lock_guard<std::mutex> l(lock);
    modules.push_back(module.getInstance());
    auto* running = reinterpret_cast<bool (*)()>(yvplatform::getProcAddress(module.getInstance(), "selfStopRunning"));
    runningThen.push_back(running != nullptr && running());
  }
  std::mutex lock;
  std::vector<HINSTANCE> modules;
  std::vector<bool> runningThen;
};

TEST_F(SelfStopTest, DeactivationHandsTheModuleToTheHostApplicationFirst) {
  SmartPtr<uZ::AppPackage_1_1> package = start();
  const HINSTANCE module = package->getModule();
  SmartPtr<UnloadRecorder> recorder(new UnloadRecorder);
  recorder->setAppType(uZ::AppInterface::AppTypeHost);
  recorder->setDelayedOperations(hostApp_->getDelayedOperations());
  models_->rmApp(hostApp_.get());
  models_->addApp(recorder.get(), true);
  onUi([&] { package->deactivate(); });
  package->deactivate();  // inactive: the host hears nothing more
  models_->rmApp(recorder.get());
  models_->addApp(hostApp_.get(), true);
  EXPECT_EQ(recorder->modules, std::vector<HINSTANCE>{module});
  EXPECT_EQ(recorder->runningThen, std::vector<bool>{true});
  EXPECT_FALSE(yvplatform::isLibraryLoaded(library()));
}

// The worker of the app waits in registerTask for the UI thread while the UI thread, in
// yvAppShutdown, joins it: the closed gate makes the worker give up.
TEST_F(AppsTest, AWorkerWaitingForTheUiThreadIsJoinedInShutdown) {
  makeAppFolder("Apps/Joining", "Joining", "libJoining.so", fixtureLibrary("joiningapp"));
  ASSERT_EQ(manager_->initInstalledApps(), 0);
  for (int cycle = 0; cycle < 20; ++cycle) {
    onUi([&] {
      ASSERT_EQ(manager_->activateApp(L"Joining"), 0);
      SmartPtr<uZ::AppPackage_1_1> package = uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Joining")));
      const std::shared_ptr<yvplatform::CallGate> gate = package->getAppHostImpl()->callGate();
      // The worker's hand-off is queued behind this very item: it waits.
      ASSERT_TRUE(waitFor([&] { return gate->watching() == 1; })) << cycle;
      ASSERT_EQ(manager_->deactivateApp(L"Joining"), 0);
      EXPECT_EQ(gate->watching(), 0);
    });
    drainUi();  // the abandoned registration comes up on the UI thread and does nothing
    EXPECT_FALSE(uZ::UIDispatcher::getCommand(String(L"Joining_Tasks:Late"))) << cycle;
    EXPECT_FALSE(yvplatform::isLibraryLoaded(appsFolder() + "/Joining/libJoining.so")) << cycle;
  }
  EXPECT_TRUE(logLines("Calls into app").empty());
}

}  // namespace
}  // namespace appstest
