#include "host/taskmanagereventpropagator.h"

#include "attributes/attr.h"
#include "core/module_globals.h"
#include "host/heldifalive.h"
#include "private_files/yvapphostimpl.h"
#include "uzlib/allocmain.h"
#include "uzlib/attrstrings.h"
#include "uzlib/taskmanager.h"

namespace YV_1_1 {
namespace {

constexpr short Priority = 100;

// The task manager of the workspace's context, with that context; empty where a link is
// missing.
struct Observed {
  SmartPtr<uZ::ModelContext> context;
  SmartPtr<uZ::TaskManager> manager;
};

Observed observedOf(const SmartPtr<YVWorkspace::YVWorkspaceImpl>& workspace) {
  Observed o;
  if (!workspace) return o;
  o.context = workspace->getModelContext();
  if (!o.context) return o;
  SmartPtr<uZ::JobManagerInterface> jobs = o.context->getJobManagerInterface();
  if (jobs) o.manager = jobs->getTaskManager();
  return o;
}

// The task a change announces: a change of a task manager's task notice to the new-task
// text, with a TaskInfo attached. Empty for any other change. Under the model lock.
SmartPtr<uZ::TaskBase> announcedTask(uZ::Observer* changed) {
  if (changed == nullptr || !changed->getClassType()->isDerivedFrom(uZ::Attribute::Class())) return {};
  auto* attribute = static_cast<uZ::Attribute*>(changed);
  uZ::AttrContainer* location = attribute->getLocation(0xFFFFFFFFu);
  if (location == nullptr || !location->getClassType()->isDerivedFrom(uZ::TaskManager::Class())) return {};
  if (location->getAttrToken(attribute) != uZ::TaskManager::TaskNoticeToken) return {};
  // Through the value holder: while a cached change is pending, the cached value counts.
  const String text = attribute->getClassType()->isDerivedFrom(uZ::Attr<String>::Class())
                          ? static_cast<uZ::Attr<String>*>(attribute)->valueHolder()->value
                          : attribute->valueToString();
  if (uZ::AttrStrings::token(text) != uZ::AttrStrings::TaskAdded) return {};
  const SmartPtr<ObserverInfo>& info = changed->lookupNotifyInfo(uZ::TaskInfo::Class());
  if (!info) return {};
  return static_cast<uZ::TaskInfo*>(info.get())->getTask();
}

}  // namespace

UZ_IMPLEMENT_CLASS(TaskManagerEventPropagator, L"TaskManagerEventPropagator", uZ::Observer, theModule())

TaskManagerEventPropagator::TaskManagerEventPropagator(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl)
    : Observer(CreateNew, nullptr), workspaceImpl_(std::move(workspaceImpl)) {}

TaskManagerEventPropagator::~TaskManagerEventPropagator() = default;

SmartPtr<YVWorkspace::YVWorkspaceImpl> TaskManagerEventPropagator::workspace() const {
  std::lock_guard<std::mutex> guard(lock_);
  return workspaceImpl_;
}

void TaskManagerEventPropagator::attach(YVAppHost::YVAppHostImpl* owner) {
  if (owner == nullptr) return;
  owner_ = owner;
  Observed o = observedOf(workspace());
  if (!o.manager) return;
  uZ::AllocMain lock(/*write=*/true, o.context);
  if (uZ::Attribute* notice = o.manager->getAttribute(uZ::TaskManager::TaskNoticeToken))
    observing_ = notice->addObserver(this, Priority, /*flags=*/0, /*changed=*/true);
}

void TaskManagerEventPropagator::detach() {
  if (owner_ == nullptr) return;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> released;  // dropped after the locks are left
  Observed o = observedOf(workspace());
  // Detached under the model lock: a change being told meanwhile either took what it
  // needs of the host before, or finds the propagator detached.
  uZ::AllocMain lock(/*write=*/true, o.context);
  if (o.manager) {
    if (uZ::Attribute* notice = o.manager->getAttribute(uZ::TaskManager::TaskNoticeToken)) notice->rmObserver(this);
  }
  observing_ = false;
  std::lock_guard<std::mutex> guard(lock_);
  released = std::move(workspaceImpl_);
}

uZ::Action::ExecReturn TaskManagerEventPropagator::changedNotify(uZ::Observer* changed, uZ::Observer* other) {
  // The host's listeners run inside this call and may have the host let go of this
  // propagator (deinit): it stays alive until the call is over.
  const SmartPtr<TaskManagerEventPropagator> self = heldIfAlive(this);
  std::shared_ptr<yvplatform::CallGate> gate;  // declared first: dropped after the pass
  yvplatform::CallGate::Pass pass;             // dropped after the host and the task
  SmartPtr<YVAppHost::YVAppHostImpl> owner;
  SmartPtr<uZ::TaskBase> task;
  if (SmartPtr<YVWorkspace::YVWorkspaceImpl> ws = workspace()) {
    // Taken out under the model lock and handed on after it: the host's listeners may run
    // right here, and a listener that waits for a thread which takes the model lock (the
    // host's deinit detaching its propagators) would deadlock under it. Until the host has
    // the task, the task holds a pass of the app's gate and holds the host: once detach
    // has returned, draining the gate covers it; once the gate is closed, it goes nowhere.
    uZ::AllocMain lock(/*write=*/true, ws->getModelContext());
    if (workspace()) task = announcedTask(changed);
    if (task) owner = heldIfAlive(owner_);
    if (owner) gate = owner->callGate();
    if (gate) pass = gate->enter();
  }
  // Without a pass the app is going away and the task goes nowhere; what it held is
  // released here, after the model lock.
  if (owner && pass) owner->onNewTask(std::move(task));
  return Observer::changedNotify(changed, other);
}

}  // namespace YV_1_1
