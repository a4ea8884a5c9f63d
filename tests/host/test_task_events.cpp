// Tasks added to a wrapped workspace's task manager become task events for the app, handed
// off like the other events; the task adapter.
#include <gtest/gtest.h>

#include "attributes/attr.h"
#include "host/taskmanagereventpropagator.h"
#include "host/yvtaskadapter.h"
#include "host/yvtaskdispatcher.h"
#include "private_files/yvworkspaceimpl.h"
#include "taskfixture.h"
#include "uzlib/taskmanager.h"
#include "yvtaskevent.h"

namespace hosttest {
namespace {

class CountingTask : public YVTask {
 public:
  explicit CountingTask(const String& name) : YVTask(name) {}
  void perform() override { ++runs; }
  std::atomic<int> runs{0};
};

class DyingTask : public YVTask {
 public:
  explicit DyingTask(int* deaths) : YVTask(L"Dying"), deaths_(deaths) {}
  ~DyingTask() override { ++*deaths_; }
  void perform() override {}
  int* deaths_;
};

SmartPtr<uZ::TaskBase> adapterFor(const SmartPtr<YVTask>& task) {
  SmartPtr<YVTaskAdapter> adapter(new YVTaskAdapter(BaseNode::CreateNew, nullptr));
  adapter->init(BaseNode::CreateNew, nullptr);
  adapter->setTask(task);
  return SmartPtr<uZ::TaskBase>(adapter.get());
}

void addTask(const SmartPtr<ModelContext>& context, const SmartPtr<uZ::TaskBase>& task, bool locked = true) {
  SmartPtr<uZ::TaskManager> manager = context->getJobManagerInterface()->getTaskManager();
  if (locked) {
    uZ::AllocMain lock(true, context);  // whoever changes the model holds its lock
    manager->addTask(task);
  } else {
    manager->addTask(task);
  }
}

// A recording listener that also keeps the task of each task event.
struct TaskListener {
  explicit TaskListener(Journal& journal) : listener(new RecordingListener(journal, "app")) {
    listener->action = [this](const SmartPtr<YVEvent>& event) {
      if (event->getClassType() != YVTaskEvent::Class()) return;
      std::lock_guard<std::mutex> l(lock);
      tasks.push_back(static_cast<YVTaskEvent*>(event.get())->getTask());
    };
  }
  SmartPtr<YVTask> task(std::size_t i) {
    std::lock_guard<std::mutex> l(lock);
    return i < tasks.size() ? tasks[i] : SmartPtr<YVTask>();
  }
  SmartPtr<RecordingListener> listener;
  std::mutex lock;
  std::vector<SmartPtr<YVTask>> tasks;
};

// The hand-off rule decides the thread: at once on the adding thread without a current
// context (or one not yet open); on the context's execution thread; on a new
// worker when it has none.
TEST_F(TaskHostTest, ANewTaskArrivesOnceWhereTheHandOffRuleSays) {
  struct Case {
    const char* label;
    bool current;
    std::uint32_t state;
    bool executionThread;
    const char* logged;  // null: synchronous, nothing logged
  } cases[] = {
      {"no current context", false, ModelContext::StateOpen, true, nullptr},
      {"context still loading", true, ModelContext::StateLoading, true, nullptr},
      {"execution thread", true, ModelContext::StateOpen, true, "Adding Functor "},
      {"new worker", true, ModelContext::StateOpen, false, "Spawning Functor "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmartPtr<YVAppHost::YVAppHostImpl> impl(new YVAppHost::YVAppHostImpl(L"Meter"));
    SmartPtr<YVAppHost> host(new YVAppHost(impl));
    Journal journal;
    TaskListener tasks(journal);
    host->addEventListener(SmartPtr<YVEventListener>(tasks.listener.get()));
    SmartPtr<ModelContext> context = newContext(c.state, c.executionThread, c.current);
    impl->init(host.get(), context);
    log_.take();

    SmartPtr<YVTask> task(new CountingTask(L"Scan"));
    addTask(context, adapterFor(task));
    ASSERT_TRUE(journal.waitForSize(1));
    ASSERT_TRUE(impl->waitForEventsInFlight(5000));
    const std::vector<Seen> seen = journal.all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cls, YVTaskEvent::Class());
    EXPECT_EQ(seen[0].kind, YVTaskEvent::TASK_ADDED);
    EXPECT_EQ(tasks.task(0).get(), task.get());
    std::vector<Models::LogLine> lines = log_.take();
    if (c.logged == nullptr) {
      EXPECT_EQ(seen[0].thread, self());
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text.stringUTF8().rfind(c.logged, 0), 0u) << lines[0].text.stringUTF8();
      EXPECT_EQ(lines[0].line, 934);
      EXPECT_EQ(lines[0].sourceFile, "yvapphostimpl");
      EXPECT_NE(seen[0].thread, self());
      if (c.executionThread) {
        EXPECT_EQ(seen[0].thread, context->getExecutionThread()->getThreadID());
      }
    }
    impl->deinit();
    ASSERT_TRUE(impl->waitForEventsInFlight(5000));
    models_->setCurrentContext(Models::CurrentContext);
  }
}

TEST_F(TaskHostTest, TheAppHearsOfTasksOfTheWorkspaceItWraps) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateCreated, false, false);
  impl_->init(host_.get(), context);
  ASSERT_TRUE(startApp());
  auto events = appFunction<int(long*, std::wstring*)>("taskAppTaskEvents");
  std::wstring last;
  SmartPtr<YVTask> task(new CountingTask(L"Scan"));
  addTask(context, adapterFor(task));
  EXPECT_EQ(events(nullptr, &last), 1);
  EXPECT_EQ(last, L"Scan");

  // A command task of the framework: the event carries a new registry task named like the
  // command's dispatcher; performing it runs the command under the permission rules.
  newContext(ModelContext::StateCreated, false, true);  // for the state context of the run
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  auto runs = appFunction<int(const wchar_t*, long*)>("taskAppRuns");
  Journal journal;
  TaskListener tasks(journal);
  host_->addEventListener(SmartPtr<YVEventListener>(tasks.listener.get()));
  addTask(context, SmartPtr<uZ::TaskBase>(new uZ::TaskCommandAdapter(
                       SmartPtr<uZ::Command>(new uZ::Command(L"Meter_Tasks:Measure")))));
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(events(nullptr, &last), 2);
  EXPECT_EQ(last, L"Meter_Tasks:Measure");
  SmartPtr<YVTask> fromEvent = tasks.task(0);
  ASSERT_TRUE(fromEvent);
  EXPECT_EQ(fromEvent->getName(), String(L"Meter_Tasks:Measure"));
  onUi([&] { fromEvent->perform(); });
  EXPECT_EQ(runs(L"Measure", nullptr), 1);

  // Nothing for: a command without a dispatcher, a command task without a permission
  // manager, an adapter without a task, another kind of task, another text of the notice.
  addTask(context, SmartPtr<uZ::TaskBase>(new uZ::TaskCommandAdapter(SmartPtr<uZ::Command>(new uZ::Command(L"None")))));
  addTask(context, SmartPtr<uZ::TaskBase>(new uZ::TaskCommandAdapter(nullptr)));
  hostApp_->setRestrictionManager(nullptr);
  addTask(context, SmartPtr<uZ::TaskBase>(new uZ::TaskCommandAdapter(
                       SmartPtr<uZ::Command>(new uZ::Command(L"Meter_Tasks:Measure")))));
  hostApp_->setRestrictionManager(permissions_);
  addTask(context, adapterFor(nullptr));
  addTask(context, SmartPtr<uZ::TaskBase>(new uZ::AppTask));
  {
    uZ::AllocMain lock(true, context);
    auto* notice = static_cast<uZ::Attr<String>*>(
        context->getJobManagerInterface()->getTaskManager()->getAttribute(uZ::TaskManager::TaskNoticeToken));
    SmartPtr<ObserverInfo> info(new uZ::TaskInfo(adapterFor(task)));
    notice->addNotifyInfo(info);
    notice->setValue(L"busy", nullptr, nullptr);
    notice->removeNotifyInfo(info.get(), true);
  }
  EXPECT_EQ(events(nullptr, nullptr), 2);
  EXPECT_EQ(journal.size(), 1u);

  // Two wrapped workspaces of one context's task manager: the app hears twice. After
  // deinit, not at all.
  SmartPtr<YVWorkspace::YVWorkspaceImpl> second(new YVWorkspace::YVWorkspaceImpl(context));
  SmartPtr<TaskManagerEventPropagator> extra(new TaskManagerEventPropagator(second));
  extra->attach(impl_.get());
  addTask(context, adapterFor(task));
  EXPECT_EQ(events(nullptr, nullptr), 4);
  extra->detach();
  stopApp();
  const std::size_t before = journal.size();
  addTask(context, adapterFor(task));
  EXPECT_EQ(journal.size(), before);
}

// Mended: the task is taken out under the model lock and the event handed off after it is
// released, so a listener that waits for another thread taking the model lock (here: the
// host's deinit detaching the propagators) does not deadlock.
TEST_F(TaskHostTest, TaskEventsAreHandedOffOutsideTheModelLock) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateOpen, false, false);
  impl_->init(host_.get(), context);
  Journal journal;
  auto* listener = new RecordingListener(journal, "app");
  std::atomic<bool> heldInListener{true}, deinitDone{false};
  std::thread deinit;
  listener->action = [&](const SmartPtr<YVEvent>&) {
    heldInListener = uZ::AllocMain::isHeldByCallingThread(*context);
    deinit = std::thread([&] {
      impl_->deinit();
      deinitDone = true;
    });
    waitFor([&] { return deinitDone.load(); }, 3000ms);
  };
  host_->addEventListener(SmartPtr<YVEventListener>(listener));
  // The framework's own announcement, made without the changer holding the lock.
  addTask(context, adapterFor(SmartPtr<YVTask>(new CountingTask(L"Scan"))), false);
  deinit.join();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_FALSE(heldInListener.load());
  EXPECT_TRUE(deinitDone.load());
}

// Between the task manager's notice and the hand-off of its event the new task is on its
// way to the host without a model lock. Once deinit has detached the propagators, the wait
// for events in flight covers such a task too (the app's library may close after it), and
// the host stays alive for it.
TEST_F(HostTest, ANewTaskOnItsWayToTheHostIsInFlight) {
  // A host application that keeps the task waiting in onNewTask (it asks for the
  // permission manager first).
  struct SlowHost final : uZ::AppInterface {
    std::atomic<bool> asked{false}, answer{false};
    SmartPtr<uZ::RestrictionManager> getRestrictionManager() override {
      asked = true;
      waitFor([&] { return answer.load(); });
      return AppInterface::getRestrictionManager();
    }
  };
  SmartPtr<SlowHost> slow(new SlowHost());
  slow->setAppType(uZ::AppInterface::AppTypeHost);
  models_->rmApp(hostApp_.get());
  models_->addApp(slow.get(), true);
  SmartPtr<ModelContext> context = newContext(0, false, false);
  impl_->init(host_.get(), context);
  const auto refs = impl_->refCount();

  std::thread changer([&] {  // announced without the changer holding the lock
    context->getJobManagerInterface()->getTaskManager()->addTask(SmartPtr<uZ::TaskBase>(
        new uZ::TaskCommandAdapter(SmartPtr<uZ::Command>(new uZ::Command(L"Meter_Tasks:Measure")))));
  });
  ASSERT_TRUE(waitFor([&] { return slow->asked.load(); }));
  impl_->deinit();
  EXPECT_FALSE(impl_->waitForEventsInFlight(50));
  EXPECT_EQ(impl_->refCount(), refs + 1);  // held by the task on its way
  slow->answer = true;
  changer.join();
  EXPECT_TRUE(impl_->waitForEventsInFlight(5000));
  EXPECT_EQ(impl_->refCount(), refs);

  models_->rmApp(slow.get());
  models_->addApp(hostApp_.get(), true);
}

TEST_F(TaskHostTest, TaskAdapter) {
  EXPECT_STREQ(YVTaskAdapter::Class()->getName(), L"YVTaskAdapter");
  EXPECT_EQ(YVTaskAdapter::Class()->getParent(), uZ::AppTask::Class());
  EXPECT_EQ(YVTaskAdapter::Class()->create(), nullptr);
  EXPECT_STREQ(YVTask::Class()->getName(), L"YVTask");
  EXPECT_EQ(YVTask::Class()->getParent(), BaseNode::Class());
  EXPECT_EQ(YVTask::Class()->create(), nullptr);
  EXPECT_EQ(YVTaskAdapter::inputTable()[0].kind, 0u);
  EXPECT_TRUE(YVTaskAdapter::inputTable()[0].name.isEmpty());

  SmartPtr<YVTaskAdapter> adapter(new YVTaskAdapter(BaseNode::CreateNew, nullptr));
  EXPECT_FALSE(adapter->getTask());
  EXPECT_EQ(adapter->run(), 0);  // without a task: nothing, not performed
  EXPECT_FALSE(adapter->wasPerformed());
  adapter->init(BaseNode::CreateNew, nullptr);
  EXPECT_EQ(adapter->getName(), String(L"YVTaskAdapter"));
  EXPECT_EQ(adapter->completionUpdates(), 1);
  EXPECT_EQ(adapter->interactiveCompletionUpdates(), 1);
  EXPECT_EQ(adapter->getTaskType(), 7u);
  EXPECT_EQ(adapter->getLastHardCodedFieldToken(), 1u);
  EXPECT_EQ(adapter->getCompletionFlags(), 0xFFFFFFFFu);
  EXPECT_TRUE(adapter->getInputName(0).isNull());
  EXPECT_EQ(adapter->getInputToken(L"anything"), 0xFFFFFFFFu);
  SmartPtr<CountingTask> task(new CountingTask(L"Scan"));
  adapter->setTask(SmartPtr<YVTask>(task.get()));
  EXPECT_EQ(adapter->run(), 0);
  EXPECT_EQ(task->runs.load(), 1);
  EXPECT_TRUE(adapter->wasPerformed());

  // A copy shares the task and has not run; its observers are brought up after the copy.
  SmartPtr<uZ::TaskBase> copy(adapter->duplicate(BaseNode::CreateCopy));
  ASSERT_TRUE(copy);
  auto* copied = static_cast<YVTaskAdapter*>(copy.get());
  EXPECT_EQ(copied->getTask().get(), task.get());
  EXPECT_FALSE(copied->wasPerformed());
  EXPECT_EQ(copied->getName(), String(L"YVTaskAdapter"));  // taken from the source
  EXPECT_EQ(uZ::BlockUpdateObservers::openCount(), 0);
  SmartPtr<uZ::TaskBase> fresh(adapter->duplicate(uZ::Attribute::CreateWithoutSource));
  EXPECT_EQ(static_cast<YVTaskAdapter*>(fresh.get())->getTask().get(), task.get());
}

TEST(TaskAdapter, HandingItsOwnTaskBackKeepsNoExtraReference) {
  int deaths = 0;
  {
    SmartPtr<YVTaskAdapter> adapter(new YVTaskAdapter(BaseNode::CreateNew, nullptr));
    adapter->setTask(SmartPtr<YVTask>(new DyingTask(&deaths)));
    adapter->setTask(adapter->getTask());
    EXPECT_EQ(adapter->getTask()->refCount(), 2);  // the adapter's and the one just returned
  }
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace hosttest
