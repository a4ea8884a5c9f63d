// Tasks of a real app (loaded with dlopen): registration from a worker and from the UI
// thread, running commands on the UI thread, permissions, and the faults mended on the way.
#include <gtest/gtest.h>

#include <set>

#include "host/yvtaskdispatcher.h"
#include "taskapp_ids.h"
#include "taskfixture.h"
#include "uzlib/command.h"
#include "platform/window.h"
#include "uzlib/modelcontext.h"

namespace hosttest {
namespace {

using uZ::UIDispatcher;

std::set<std::wstring> registeredNames(YVAppHost& host) {
  YVArray<SmartPtr<YVTask>> tasks;
  host.getRegisteredTasks(tasks);
  std::set<std::wstring> names;
  for (std::size_t i = 0; i < tasks.size(); ++i) names.insert(tasks[i]->getName().str());
  return names;
}

// A command of the host itself.
class HostCommand : public UIDispatcher {
 public:
  explicit HostCommand(const String& name) : UIDispatcher(name, frameworkModule()) {}
  State getState(const uZ::StateContext&) const override { return State{state, 0}; }
  uZ::CommandResult execute(const uZ::StateContext&) override {
    ++runs;
    return {};
  }
  std::uint32_t state = Executable;
  std::atomic<int> runs{0};
};

// Told when the host application's commands-changed attribute is touched: whether the
// model lock of the current context was held then.
class CommandsChangedObserver : public uZ::Observer {
 public:
  explicit CommandsChangedObserver(SmartPtr<ModelContext> context) : context_(std::move(context)) {}
  uZ::Action::ExecReturn changedNotify(uZ::Observer* changed, uZ::Observer* other) override {
    ++told;
    if (uZ::AllocMain::isHeldByCallingThread(*context_)) ++underLock;
    return Observer::changedNotify(changed, other);
  }
  std::atomic<int> told{0}, underLock{0};

 private:
  SmartPtr<ModelContext> context_;
};

TEST_F(TaskHostTest, AnAppRegistersTasksFromItsWorkerAndTheUiThread) {
  ASSERT_TRUE(startApp());
  EXPECT_TRUE(appFunction<bool()>("taskAppRegisteredAtStartup")());
  EXPECT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  // Under their full names, bound to the ids the app chose.
  UIDispatcher* calibrate = UIDispatcher::getCommand(L"Meter_Tasks:Calibrate");
  UIDispatcher* measure = UIDispatcher::getCommand(L"Meter_Tasks:Measure");
  ASSERT_NE(calibrate, nullptr);
  ASSERT_NE(measure, nullptr);
  EXPECT_EQ(calibrate->getID(), static_cast<unsigned>(ID_CALIBRATE));
  EXPECT_EQ(measure->getID(), static_cast<unsigned>(ID_MEASURE));
  EXPECT_EQ(measure->getModule(), appModule_);
  const std::set<std::wstring> names = registeredNames(*host_);
  EXPECT_TRUE(names.count(L"Meter_Tasks:Calibrate"));
  EXPECT_TRUE(names.count(L"Meter_Tasks:Measure"));
  // Only the worker's registration went through the UI queue.
  const auto lines = logLines("Adding Functor ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, 299);
  EXPECT_EQ(lines[0].level, 8);
  EXPECT_EQ(lines[0].sourceFile, "yvapphostimpl");
}

TEST_F(TaskHostTest, RunningACommandPerformsOnTheUiThreadAndRecordsIt) {
  newContext(ModelContext::StateOpen, false);  // its state context is the one commands run in
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  auto runs = appFunction<int(const wchar_t*, long*)>("taskAppRuns");

  SmartPtr<YVTask> measure = host_->getRegisteredTask(L"Measure");
  ASSERT_TRUE(measure);
  EXPECT_EQ(measure->getName(), String(L"Meter_Tasks:Measure"));
  EXPECT_EQ(measure->getClassType(), YVTask::Class());
  onUi([&] { measure->perform(); });
  long thread = 0;
  EXPECT_EQ(runs(L"Measure", &thread), 1);
  EXPECT_EQ(static_cast<DWORD>(thread), ui_->getThreadID());
  std::vector<UsageRecord> records = usage();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "Executed app task Meter_Tasks:Measure");
  const std::map<std::string, std::string> keys = {{"component", "API"},
                                                   {"level", "Info"},
                                                   {"action", "task"},
                                                   {"apiVersion", "1"},
                                                   {"appTaskName", "Meter_Tasks:Measure"}};
  EXPECT_EQ(records[0].fields, keys);

  // From another thread: nothing runs there; the command is posted to the main window and
  // runs when the UI thread routes it back by its id.
  std::thread worker([&] { measure->perform(); });
  worker.join();
  drainUi();
  EXPECT_EQ(runs(L"Measure", &thread), 2);
  EXPECT_EQ(static_cast<DWORD>(thread), ui_->getThreadID());
  records = usage();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].fields, keys);

  // The dispatcher invoked off the UI thread (held busy meanwhile) runs nothing and
  // writes no record; it posts its id.
  uZ::CommandRef dispatcher = UIDispatcher::lockCommand(String(L"Meter_Tasks:Calibrate"));
  ASSERT_TRUE(dispatcher);
  std::atomic<bool> release{false};
  SmartPtr<uZ::GenericFunctor> busy(uZ::FunctionPtrFunctor::create([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  ASSERT_TRUE(hostApp_->getDelayedOperations()->delayOperation(busy, false, nullptr));
  std::thread([&] { dispatcher->execute(uZ::StateContext()); }).join();
  EXPECT_EQ(runs(L"Calibrate", nullptr), 0);
  EXPECT_EQ(usage().size(), 2u);
  EXPECT_EQ(yvplatform::postedMessageCount(ui_->getThreadID()), 1u);
  release = true;
  dispatcher = uZ::CommandRef();
  drainUi();
  EXPECT_EQ(runs(L"Calibrate", nullptr), 1);
}

TEST_F(TaskHostTest, SecondRegistrationIsRefusedAndDisablingDenies) {
  newContext(ModelContext::StateOpen, false);
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  auto registerTask = appFunction<bool(const wchar_t*, unsigned, bool)>("taskAppRegister");
  auto runs = appFunction<int(const wchar_t*, long*)>("taskAppRuns");
  UIDispatcher* first = UIDispatcher::getCommand(L"Meter_Tasks:Measure");
  EXPECT_FALSE(registerTask(L"Measure", ID_MEASURE, false));
  EXPECT_FALSE(registerTask(L"Measure", ID_REPORT, false));
  EXPECT_EQ(UIDispatcher::getCommand(L"Meter_Tasks:Measure"), first);
  EXPECT_EQ(first->getID(), static_cast<unsigned>(ID_MEASURE));
  // A binding of another name to a taken id is refused too.
  EXPECT_FALSE(registerTask(L"Other", ID_MEASURE, false));
  EXPECT_EQ(UIDispatcher::getCommand(L"Meter_Tasks:Other"), nullptr);

  // Two lookups, two objects.
  SmartPtr<YVTask> a = host_->getRegisteredTask(L"Measure"), b = host_->getRegisteredTask(L"Meter_Tasks:Measure");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(b->getName(), String(L"Meter_Tasks:Measure"));
  EXPECT_FALSE(host_->getRegisteredTask(L"Nothing"));

  HostCommand save(L"Host:Save");
  permissions_->grantPermission(&save);
  EXPECT_TRUE(registeredNames(*host_).count(L"Host:Save"));

  EXPECT_TRUE(host_->disableTask(L"Measure"));                 // by task name
  EXPECT_TRUE(host_->disableTask(L"Meter_Tasks:Calibrate"));   // by full name
  EXPECT_TRUE(host_->disableTask(L"Host:Save"));               // a host command
  EXPECT_FALSE(host_->disableTask(L"Nothing"));
  const std::set<std::wstring> names = registeredNames(*host_);
  EXPECT_FALSE(names.count(L"Meter_Tasks:Measure"));
  EXPECT_FALSE(names.count(L"Meter_Tasks:Calibrate"));
  EXPECT_FALSE(names.count(L"Host:Save"));
  // A denied command does nothing when performed; nor does one whose state forbids it.
  onUi([&] { a->perform(); });
  EXPECT_EQ(runs(L"Measure", nullptr), 0);
  HostCommand greyed(L"Host:Greyed");
  greyed.state = 1;
  permissions_->grantPermission(&greyed);
  SmartPtr<YVTask> g = host_->getRegisteredTask(L"Host:Greyed");
  onUi([&] { g->perform(); });
  EXPECT_EQ(greyed.runs.load(), 0);

  // With nothing permitted in this host, the array is emptied; without a permission
  // manager it is left as it was.
  permissions_->denyPermission(&greyed);
  hostApp_->setRestrictionManager(SmartPtr<uZ::RestrictionManager>(new uZ::RestrictionManager));
  YVArray<SmartPtr<YVTask>> tasks;
  tasks.resize(3);
  host_->getRegisteredTasks(tasks);
  EXPECT_EQ(tasks.size(), 0u);
  hostApp_->setRestrictionManager(nullptr);
  tasks.resize(2);
  host_->getRegisteredTasks(tasks);
  EXPECT_EQ(tasks.size(), 2u);
  EXPECT_FALSE(host_->getRegisteredTask(L"Measure"));
  EXPECT_FALSE(host_->disableTask(L"Measure"));
  // Refused for want of permissions: the binding stays.
  EXPECT_FALSE(registerTask(L"Report", ID_REPORT, false));
  EXPECT_EQ(uZ::CommandResolver::idOf(L"Meter_Tasks:Report"), static_cast<unsigned>(ID_REPORT));
  hostApp_->setRestrictionManager(permissions_);
  EXPECT_TRUE(registerTask(L"Report", ID_REPORT, false));
}

// Mended: a task of the registry is found by name when performed, so performing it after
// its command went (the app was shut down) does nothing instead of using freed memory.
TEST_F(TaskHostTest, ARegistryTaskWhoseCommandIsGoneDoesNothing) {
  newContext(ModelContext::StateOpen, false);
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  SmartPtr<YVTask> measure = host_->getRegisteredTask(L"Measure");
  ASSERT_TRUE(measure);
  stopApp();
  EXPECT_EQ(UIDispatcher::getCommand(L"Meter_Tasks:Measure"), nullptr);
  onUi([&] { measure->perform(); });
  std::thread([&] { measure->perform(); }).join();
  drainUi();
  EXPECT_TRUE(usage().empty());
}

// Mended: disableTask changes the host application's attribute under the model lock, as
// registerTask does.
TEST_F(TaskHostTest, CommandChangesAreAnnouncedUnderTheModelLock) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateOpen, false);
  CommandsChangedObserver observer(context);
  uZ::Attribute* changed = hostApp_->getAttribute(uZ::AppInterface::CommandsChangedToken);
  ASSERT_NE(changed, nullptr);
  {
    uZ::AllocMain lock(true, context);
    ASSERT_TRUE(changed->addObserver(&observer, 0, 0, true));
  }
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  EXPECT_EQ(observer.told.load(), 2);
  EXPECT_TRUE(host_->disableTask(L"Measure"));
  EXPECT_EQ(observer.told.load(), 3);
  EXPECT_EQ(observer.underLock.load(), 3);
  uZ::AllocMain lock(true, context);
  changed->rmObserver(&observer);
}

// Mended: an exception out of an app's perform stays at the command run; the host goes on.
TEST_F(TaskHostTest, AnExceptionFromPerformDoesNotReachTheHost) {
  newContext(ModelContext::StateOpen, false);
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool(const wchar_t*, unsigned, bool)>("taskAppRegister")(L"Explode", ID_EXPLODE, true));
  auto runs = appFunction<int(const wchar_t*, long*)>("taskAppRuns");
  SmartPtr<YVTask> explode = host_->getRegisteredTask(L"Explode");
  ASSERT_TRUE(explode);
  onUi([&] { EXPECT_NO_THROW(explode->perform()); });
  // Also when it arrives as a posted command.
  ASSERT_TRUE(PostMessageW(frame_->GetSafeHwnd(), WM_COMMAND, ID_EXPLODE, 0));
  drainUi();
  EXPECT_EQ(runs(L"Explode", nullptr), 2);
  EXPECT_TRUE(usage().empty());  // a run that failed is not recorded
  const auto threw = logLines("Task threw: ");
  ASSERT_EQ(threw.size(), 2u);
  EXPECT_EQ(threw[0].text.stringUTF8(), "Task threw: the measurement failed");
  SmartPtr<YVTask> calibrate = host_->getRegisteredTask(L"Calibrate");
  onUi([&] { calibrate->perform(); });
  EXPECT_EQ(runs(L"Calibrate", nullptr), 1);
}

// Mended: a host whose app is shut down refuses registration, also from an app thread
// whose registration reaches the UI thread just after deinit; nothing of the app stays
// registered.
TEST_F(TaskHostTest, AfterDeinitRegistrationIsRefused) {
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  auto registerTask = appFunction<bool(const wchar_t*, unsigned, bool)>("taskAppRegister");
  constexpr int kTasks = 200;
  auto name = [](int i) { return L"R" + std::to_wstring(i); };
  std::atomic<int> started{0};
  std::thread app([&] {
    for (int i = 0; i < kTasks; ++i) {
      ++started;
      registerTask(name(i).c_str(), 8000 + i, false);
    }
  });
  ASSERT_TRUE(waitFor([&] { return started.load() > kTasks / 4; }));
  onUi([&] { impl_->deinit(); });
  app.join();
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(UIDispatcher::getCommand(L"Meter_Tasks:" + name(i)), nullptr) << i;
  EXPECT_FALSE(registerTask(L"Late", 8999, false));
  bool onUiThread = true;
  onUi([&] { onUiThread = registerTask(L"Late", 8999, false); });
  EXPECT_FALSE(onUiThread);
  EXPECT_EQ(appFunction<void*(unsigned)>("taskAppRegisterToolbar")(IDR_MORE), nullptr);
}

// Mended: without a workspace the model lock covers nothing; the host application's
// commands-changed attribute is still touched by one thread at a time.
TEST_F(TaskHostTest, CommandChangesWithoutAWorkspaceAreSerialised) {
  class OverlapObserver : public uZ::Observer {
   public:
    uZ::Action::ExecReturn changedNotify(uZ::Observer* changed, uZ::Observer* other) override {
      if (++inside > 1) ++overlaps;
      std::this_thread::sleep_for(200us);
      --inside;
      return Observer::changedNotify(changed, other);
    }
    std::atomic<int> inside{0}, overlaps{0};
  } observer;
  uZ::Attribute* changed = hostApp_->getAttribute(uZ::AppInterface::CommandsChangedToken);
  {
    std::lock_guard<std::recursive_mutex> lock(hostApp_->attributeLock());
    ASSERT_TRUE(changed->addObserver(&observer, 0, /*flags=*/0, /*changed=*/true));
  }
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  auto registerTask = appFunction<bool(const wchar_t*, unsigned, bool)>("taskAppRegister");
  std::atomic<bool> stop{false};
  std::thread app([&] {
    while (!stop) host_->disableTask(L"Measure");
  });
  onUi([&] {
    for (int i = 0; i < 50; ++i) registerTask((L"S" + std::to_wstring(i)).c_str(), 8500 + i, false);
  });
  stop = true;
  app.join();
  EXPECT_EQ(observer.overlaps.load(), 0);
  std::lock_guard<std::recursive_mutex> lock(hostApp_->attributeLock());
  changed->rmObserver(&observer);
}

// Mended: an empty task is refused (false), from any thread.
TEST_F(TaskHostTest, AnEmptyTaskIsRefused) {
  ASSERT_TRUE(startApp());
  auto registerEmpty = appFunction<bool(unsigned)>("taskAppRegisterEmpty");
  EXPECT_FALSE(registerEmpty(ID_REPORT));
  bool onUiThread = true;
  onUi([&] { onUiThread = registerEmpty(ID_REPORT); });
  EXPECT_FALSE(onUiThread);
}

TEST_F(TaskHostTest, WithoutAHostApplicationNothingIsHandedOff) {
  models_->rmApp(hostApp_.get());
  SmartPtr<YVTask> task(new YVTask(L"Lonely"));
  EXPECT_FALSE(host_->registerTask(task, ID_REPORT, frameworkModule()));
  EXPECT_EQ(host_->registerToolbar(L"T", IDR_TOOLS, frameworkModule()), nullptr);
  EXPECT_EQ(impl_->getIconForTask(ID_MEASURE), nullptr);
  EXPECT_TRUE(logLines("Adding Functor ").empty());
  models_->addApp(hostApp_.get(), true);
}

}  // namespace
}  // namespace hosttest
