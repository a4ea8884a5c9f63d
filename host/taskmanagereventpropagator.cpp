#include "host/taskmanagereventpropagator.h"

#include "core/module_globals.h"
#include "yvapphostimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(TaskManagerEventPropagator, L"TaskManagerEventPropagator", uZ::Observer, theModule())

TaskManagerEventPropagator::TaskManagerEventPropagator(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl)
    : Observer(CreateNew, nullptr), workspaceImpl_(std::move(workspaceImpl)) {}

TaskManagerEventPropagator::~TaskManagerEventPropagator() = default;

void TaskManagerEventPropagator::attach(YVAppHost::YVAppHostImpl* owner) {
  if (owner == nullptr) return;
  owner_ = owner;
}

void TaskManagerEventPropagator::detach() {
  if (owner_ == nullptr) return;
  workspaceImpl_.reset();
}

}  // namespace YV_1_1
