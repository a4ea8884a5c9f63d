#include "host/taskmanagereventpropagator.h"

#include "core/module_globals.h"
#include "uzlib/allocmain.h"
#include "uzlib/taskmanager.h"
#include "yvapphostimpl.h"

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

}  // namespace

UZ_IMPLEMENT_CLASS(TaskManagerEventPropagator, L"TaskManagerEventPropagator", uZ::Observer, theModule())

TaskManagerEventPropagator::TaskManagerEventPropagator(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl)
    : Observer(CreateNew, nullptr), workspaceImpl_(std::move(workspaceImpl)) {}

TaskManagerEventPropagator::~TaskManagerEventPropagator() = default;

void TaskManagerEventPropagator::attach(YVAppHost::YVAppHostImpl* owner) {
  if (owner == nullptr) return;
  owner_ = owner;
  Observed o = observedOf(workspaceImpl_);
  if (!o.manager) return;
  uZ::AllocMain lock(true, o.context);
  if (uZ::Attribute* notice = o.manager->getAttribute(uZ::TaskManager::TaskNoticeToken))
    observing_ = notice->addObserver(this, Priority, 0, true);
}

void TaskManagerEventPropagator::detach() {
  if (owner_ == nullptr) return;
  Observed o = observedOf(workspaceImpl_);
  if (o.manager) {
    uZ::AllocMain lock(true, o.context);
    if (uZ::Attribute* notice = o.manager->getAttribute(uZ::TaskManager::TaskNoticeToken)) notice->rmObserver(this);
  }
  observing_ = false;
  workspaceImpl_.reset();
}

}  // namespace YV_1_1
