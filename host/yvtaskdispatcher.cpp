#include "host/yvtaskdispatcher.h"

#include <map>
#include <string>
#include <utility>

#include "core/module_globals.h"
#include "host/appcall.h"
#include "host/uihandoff.h"
#include "platform/afxtoolbar.h"
#include "platform/mfc.h"
#include "platform/window.h"
#include "uzlib/modelcontext.h"
#include "uzlib/models.h"

namespace YV_1_1 {

YVTaskDispatcher::YVTaskDispatcher(SmartPtr<YVTask> task, const String& name, const Module& module,
                                   std::shared_ptr<yvplatform::CallGate> gate)
    : UIDispatcher(String(name), module, Lifetime::Counted), task_(std::move(task)), gate_(std::move(gate)) {
  enableCountedLookup(static_cast<const BaseNode*>(this));
}

YVTaskDispatcher::~YVTaskDispatcher() {
  // Out of the registry before the BaseNode part goes (see UIDispatcher::retire).
  retire();
}

uZ::CommandInterf::State YVTaskDispatcher::getState(const uZ::StateContext&) const { return State{Executable, 0}; }

SmartPtr<YVTask> YVTaskDispatcher::currentTask() const {
  std::lock_guard<std::mutex> locked(taskLock_);
  return task_;
}

void YVTaskDispatcher::retireTask() {
  SmartPtr<YVTask> retired;
  {
    std::lock_guard<std::mutex> locked(taskLock_);
    retired = std::exchange(task_, {});
  }
}

uZ::CommandResult YVTaskDispatcher::execute(const uZ::StateContext&) {
  if (!currentTask()) return {};
  if (isUiThread()) {
    // The run's own reference goes inside the gate: when the task deactivates its app, the
    // app's library closes only after this.
    bool performed = false;
    const bool ran = callApp(gate_.get(), L"Task", [&] {
      if (SmartPtr<YVTask> task = currentTask()) {
        task->perform();
        performed = true;
      }
    });
    // A failed run (or none, the app going away) is not recorded.
    if (!ran || !performed) return {};
    const std::string name = getName().stringUTF8();
    theModels()->logCustomizedMsgOnline("Executed app task " + name, {{"component", "API"},
                                                                      {"level", "Info"},
                                                                      {"action", "task"},
                                                                      {"apiVersion", "1"},
                                                                      {"appTaskName", name}});
    return {};
  }
  // Not here: the UI thread runs it when it routes the posted command back by its id.
  const AFX_MODULE_STATE* state = AfxGetModuleState();
  const CWinApp* app = state ? state->m_pCurrentWinApp : nullptr;
  if (app && app->m_pMainWnd) PostMessageW(app->m_pMainWnd->GetSafeHwnd(), WM_COMMAND, getID(), 0);
  return {};
}

YVUIDispatcherTask::YVUIDispatcherTask(uZ::UIDispatcher* command, const String& name,
                                       SmartPtr<uZ::RestrictionManager> restrictionManager)
    : YVTask(name), hasCommand_(command != nullptr), restrictionManager_(std::move(restrictionManager)) {}

YVUIDispatcherTask::~YVUIDispatcherTask() = default;

void YVUIDispatcherTask::perform() {
  if (!hasCommand_ || !restrictionManager_) return;
  SmartPtr<uZ::ModelContext> context = theModels()->context(uZ::Models::CurrentContext);
  SmartPtr<uZ::StateContext> state = context ? context->getStateContext() : SmartPtr<uZ::StateContext>();
  if (!state) return;
  // Found again by name: the command seen when this task was made may be gone by now.
  uZ::CommandRef command = uZ::UIDispatcher::lockCommand(getName());
  if (!command) return;
  if (!restrictionManager_->isPermissionGranted(command.get(), state)) return;
  if (command->getState(*state).state != uZ::CommandInterf::Executable) return;
  command->execute(*state);
}

YVToolbarTask::YVToolbarTask(const String& name) : YVTask(name) {}

YVToolbarTask::~YVToolbarTask() = default;

void YVToolbarTask::perform() {
  CWinThread* thread = AfxGetThread();
  if (thread == nullptr || thread->m_pMainWnd == nullptr) return;
  auto* frame = dynamic_cast<CMDIFrameWndEx*>(thread->m_pMainWnd);
  if (frame == nullptr) return;
  CBasePane* pane = frame->GetPane(paneId_);
  if (pane == nullptr) return;
  if (auto* dockable = dynamic_cast<CDockablePane*>(pane); dockable && dockable->IsAutoHideMode())
    dockable->SetAutoHideMode(FALSE, CBRS_ALIGN_ANY, nullptr, TRUE);
  frame->ShowPane(pane, pane->IsVisible() ? FALSE : TRUE, FALSE, FALSE);
}

}  // namespace YV_1_1
