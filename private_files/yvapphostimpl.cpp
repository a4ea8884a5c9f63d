#include "private_files/yvapphostimpl.h"

#include <mutex>
#include <utility>

#include "core/module_globals.h"
#include "host/eventhandoff.h"
#include "host/taskmanagereventpropagator.h"
#include "host/uihandoff.h"
#include "host/yvtaskadapter.h"
#include "host/yvtaskdispatcher.h"
#include "platform/mfc.h"
#include "platform/sync.h"
#include "private_files/yvview3dimpl.h"
#include "private_files/yvview3doffscreenimpl.h"
#include "private_files/yvviewimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzbase/uztime.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/command.h"
#include "uzlib/mainframe.h"
#include "uzlib/models.h"
#include "uzlib/resourceassembler.h"
#include "uzlib/restrictionmanager.h"
#include "uzlib/taskmanager.h"
#include "uzlib/version.h"
#include "views/viewwork.h"
#include "yvtaskevent.h"
#include "yvview3d.h"
#include "yvview3doffscreen.h"
#include "yvviewevent.h"
#include "yvworkspaceevent.h"

namespace YV_1_1 {
namespace {

using DispatcherImpl = YVEventDispatcher::YVEventDispatcherImpl;

// Where the hand-off log lines of the notifications say they come from.
constexpr const char* SourceFile = "yvapphostimpl";
constexpr int ViewOpenedLine = 605;
constexpr int ViewClosedLine = 667;
constexpr int ActiveViewChangedLine = 727;
constexpr int WorkspaceOpenedLine = 805;
constexpr int WorkspaceClosedLine = 873;
constexpr int NewTaskLine = 934;

void deliver(DispatcherImpl* first, DispatcherImpl* second, const SmartPtr<YVEvent>& event, int line) {
  deliverEvent(SmartPtr<DispatcherImpl>(first), SmartPtr<DispatcherImpl>(second), event, SourceFile, line);
}

String commandName(const String& appName, const String& taskName) {
  return appName + String(L"_Tasks:") + taskName;
}

SmartPtr<uZ::RestrictionManager> restrictionManager() {
  uZ::AppInterface* app = theMainApp();
  return app ? app->getRestrictionManager() : SmartPtr<uZ::RestrictionManager>();
}

// Tells the host application's observers that the commands changed, under the model lock
// of the current context and the application object's own lock: without a workspace the
// model lock covers nothing, and apps register and disable tasks from any thread.
void touchCommandsChanged() {
  uZ::AppInterface* app = theMainApp();
  if (app == nullptr) return;
  uZ::AllocMain lock(/*write=*/true, theModels()->context(uZ::Models::CurrentContext));
  std::lock_guard<std::recursive_mutex> own(app->attributeLock());
  if (uZ::Attribute* attribute = app->getAttribute(uZ::AppInterface::CommandsChangedToken))
    attribute->touch(nullptr, nullptr);
}

}  // namespace

UZ_IMPLEMENT_CLASS(YVAppHost::YVAppHostImpl, L"YVAppHost::YVAppHostImpl", YVEventDispatcher::YVEventDispatcherImpl,
                   theModule())

YVAppHost::YVAppHostImpl::YVAppHostImpl(const String& appName)
    : appName_(appName) {
  // The app's gate, shared with every wrapper it makes.
  setCallGate(gate_);
}

YVAppHost::YVAppHostImpl::~YVAppHostImpl() {
  // Normally deinit has taken them; a propagator never leaves its task manager attached.
  for (auto& [workspace, propagator] : taskPropagators_) propagator->detach();
}

YVAppHost::YVAppHostImpl::ViewEntry YVAppHost::YVAppHostImpl::wrapViewer(uZ::BaseViewer& viewer) {
  using uZ::BaseWindowDef;
  if (viewer.getViewerType() != BaseWindowDef::ViewerType3d) return {};
  const BaseWindowDef::ViewerRole role = viewer.getViewerRole();
  if (role != BaseWindowDef::ViewerRoleStandard && role != BaseWindowDef::ViewerRoleCorrespondence) return {};
  if (!viewer.getClassType()->isDerivedFrom(uZ3d::Base3dViewer::Class())) return {};
  auto* viewer3d = static_cast<uZ3d::Base3dViewer*>(&viewer);

  ViewEntry entry;
  if (role == BaseWindowDef::ViewerRoleStandard && viewer3d->isOffScreen()) {
    SmartPtr<YVView3dOffScreen::YVView3dOffScreenImpl> impl(
        new YVView3dOffScreen::YVView3dOffScreenImpl(viewer3d, YVView::VIEW_OFFSCREEN_3D));
    entry.view = SmartPtr<YVView>(new YVView3dOffScreen(impl));
    entry.impl = impl.get();
  } else {
    const YVView::ViewType type =
        role == BaseWindowDef::ViewerRoleStandard ? YVView::VIEW_3D : YVView::VIEW_CORRESPONDENCE_3D;
    SmartPtr<YVView3d::YVView3dImpl> impl(new YVView3d::YVView3dImpl(viewer3d, type));
    entry.view = SmartPtr<YVView>(new YVView3d(impl));
    entry.impl = impl.get();
  }
  entry.impl->setCallGate(gate_);
  entry.view->init();  // registers the view's input handler with the viewer
  return entry;
}

void YVAppHost::YVAppHostImpl::recordView(uZ::BaseViewer* viewer, ViewEntry entry) {
  ViewEntry former;  // released after the lock is left
  {
    Locked locked(*this);
    ViewEntry& slot = views_[viewer];
    former = std::exchange(slot, std::move(entry));
  }
  if (former.impl) {
    // As for a replaced workspace: deinit no longer reaches it, so its listeners go now,
    // and it leaves the viewer's input.
    DispatcherImpl::ListenerSet listeners = former.impl->takeListeners();
    former.impl->onViewerDestroyed();
  }
}

SmartPtr<TaskManagerEventPropagator> YVAppHost::YVAppHostImpl::takePropagator(YVWorkspace::YVWorkspaceImpl* workspace) {
  auto it = taskPropagators_.find(SmartPtr<YVWorkspace::YVWorkspaceImpl>(workspace));
  if (it == taskPropagators_.end()) return {};
  SmartPtr<TaskManagerEventPropagator> taken = std::move(it->second);
  taskPropagators_.erase(it);
  return taken;
}

YVAppHost::YVAppHostImpl::WorkspaceEntry YVAppHost::YVAppHostImpl::wrapWorkspace(
    const SmartPtr<uZ::ModelContext>& context) {
  SmartPtr<YVWorkspace::YVWorkspaceImpl> impl(new YVWorkspace::YVWorkspaceImpl(context));
  impl->setCallGate(gate_);
  SmartPtr<YVWorkspace> workspace(new YVWorkspace(impl));
  workspace->init();
  SmartPtr<TaskManagerEventPropagator> propagator(new TaskManagerEventPropagator(impl));
  propagator->attach(this);

  // What the new entry replaces; detached and released after the lock is left. The new
  // impl has no propagator entry yet.
  WorkspaceEntry former;
  SmartPtr<TaskManagerEventPropagator> formerWorkspacePropagator;
  WorkspaceEntry entry{workspace, impl.get()};
  {
    Locked locked(*this);
    taskPropagators_.emplace(impl, propagator);
    auto it = workspaces_.find(context.get());
    if (it == workspaces_.end()) {
      workspaces_.emplace(context.get(), entry);
    } else {
      former = std::exchange(it->second, entry);
      // The replaced workspace's propagator goes with it, or every new task would be
      // announced twice.
      formerWorkspacePropagator = takePropagator(former.impl);
    }
  }
  if (formerWorkspacePropagator) formerWorkspacePropagator->detach();
  if (former.impl) {
    // The replaced wrapper is out of reach of deinit: its listeners (which may hold it, and
    // through it the context) go now, and it stops observing the model. App objects are
    // released here, outside the lock.
    DispatcherImpl::ListenerSet listeners = former.impl->takeListeners();
    former.impl->onWorkspaceDestroyed();
  }
  return entry;
}

void YVAppHost::YVAppHostImpl::init(YVAppHost* host, SmartPtr<uZ::ModelContext> context) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVEventDispatcherImpl::init(host);
  host_ = host;
  if (context) wrapWorkspace(context);
  for (const SmartPtr<uZ::BaseViewer>& viewer : uZ::BaseViewer::getViewerList()) {
    if (!viewer) continue;
    ViewEntry entry = wrapViewer(*viewer);
    if (entry.view) recordView(viewer.get(), std::move(entry));
  }
  context.reset();
}

void YVAppHost::YVAppHostImpl::deinit() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  // Taken out under the lock, released after it: propagators, and the app's listeners on
  // the host and on every wrapper (app objects, whose destructors are the app's code).
  // The toolbar windows go; the objects stay until the host object does.
  for (auto& [id, toolbar] : toolbars_) {
    if (toolbar) toolbar->DestroyWindow();
  }
  PropagatorMap propagators;
  ListenerSet hostListeners;
  std::vector<SmartPtr<YVTaskDispatcher>> dispatchers;
  std::vector<SmartPtr<DispatcherImpl>> wrappers;
  {
    Locked locked(*this);
    gate_->close();  // under the lock: a registration either got in before or is refused
    propagators = std::exchange(taskPropagators_, PropagatorMap());
    hostListeners = takeListeners();
    for (const auto& [viewer, entry] : views_) wrappers.emplace_back(entry.impl);
    for (const auto& [context, entry] : workspaces_) wrappers.emplace_back(entry.impl);
    dispatchers = std::exchange(taskDispatchers_, {});
  }
  // The dispatchers hold the app's tasks: released here, outside the lock, also by those
  // that the command registry still holds (a task that deactivates its own app runs in one).
  for (const auto& dispatcher : dispatchers) dispatcher->retireTask();
  dispatchers.clear();
  for (auto& [workspace, propagator] : propagators) propagator->detach();
  propagators.clear();
  for (const auto& wrapper : wrappers) {
    ListenerSet listeners = wrapper->takeListeners();
  }
  hostListeners.clear();
}

void YVAppHost::YVAppHostImpl::informViewOpened(uZ::BaseViewer& viewer) {
  // Unlike the other notifications, this one keeps the caller's module state.
  ViewEntry entry = wrapViewer(viewer);
  if (!entry.view) return;
  recordView(&viewer, entry);
  deliver(this, nullptr, SmartPtr<YVEvent>(new YVViewEvent(YVViewEvent::VIEW_OPENED, entry.view)), ViewOpenedLine);
}

void YVAppHost::YVAppHostImpl::informViewClosed(uZ::BaseViewer& viewer) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  ViewEntry entry;
  {
    Locked locked(*this);
    auto it = views_.find(&viewer);
    if (it == views_.end()) return;
    entry = std::move(it->second);
    views_.erase(it);
  }
  // The view forgets its viewer before any listener hears of the close.
  entry.impl->onViewerDestroyed();
  deliver(entry.impl, this, SmartPtr<YVEvent>(new YVViewEvent(YVViewEvent::VIEW_CLOSED, entry.view)),
          ViewClosedLine);
}

void YVAppHost::YVAppHostImpl::informActiveViewChanged(uZ::BaseViewer& viewer) {
  // Unlike the other notifications, this one keeps the caller's module state.
  ViewEntry entry = findView(&viewer);
  if (!entry.view) return;
  deliver(this, nullptr, SmartPtr<YVEvent>(new YVViewEvent(YVViewEvent::ACTIVE_VIEW_CHANGED, entry.view)),
          ActiveViewChangedLine);
}

void YVAppHost::YVAppHostImpl::onWorkspaceOpened(uZ::ModelContext& context) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  // Wait, bounded, until the spatial point database has its structure.
  if (SmartPtr<uZ::ScanDataRepository> repository = context.getScanDataRepository()) {
    if (SmartPtr<uZ::ScanPointOctDataBase> db = repository->getSpatialDB()) {
      uZ::Time start;
      start.setToCurrentTime();
      while (!db->isStructureLoaded()) {
        if (start.isTimeOut(StructureWaitSeconds)) {
          theModels()->appendLogMsgExt(L"Gave up waiting for the point database structure after 60 s.",
                                       uZ::Models::kLogLevelInfo, SourceFile, WorkspaceOpenedLine, nullptr);
          break;  // go on as if it were loaded
        }
        yvplatform::Sleep(StructurePollMilliseconds);
      }
    }
  }
  WorkspaceEntry entry = wrapWorkspace(SmartPtr<uZ::ModelContext>(&context));
  deliver(this, nullptr,
          SmartPtr<YVEvent>(new YVWorkspaceEvent(YVWorkspaceEvent::WORKSPACE_OPENED, entry.workspace)),
          WorkspaceOpenedLine);
}

void YVAppHost::YVAppHostImpl::onWorkspaceClosed(uZ::ModelContext& context) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  WorkspaceEntry entry;
  SmartPtr<TaskManagerEventPropagator> propagator;
  {
    Locked locked(*this);
    auto it = workspaces_.find(&context);
    if (it == workspaces_.end()) return;
    entry = it->second;
    propagator = takePropagator(entry.impl);
    workspaces_.erase(it);
  }
  // Detached while the workspace still has its context (it finds the task manager there).
  if (propagator) propagator->detach();
  propagator.reset();
  entry.impl->onWorkspaceDestroyed();
  deliver(entry.impl, this,
          SmartPtr<YVEvent>(new YVWorkspaceEvent(YVWorkspaceEvent::WORKSPACE_CLOSED, entry.workspace)),
          WorkspaceClosedLine);
}

void YVAppHost::YVAppHostImpl::onNewTask(SmartPtr<uZ::TaskBase> task) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (!task) return;
  SmartPtr<YVTask> yvTask;
  if (task->getClassType()->isDerivedFrom(uZ::TaskCommandAdapter::Class())) {
    SmartPtr<uZ::RestrictionManager> permissions = restrictionManager();
    if (!permissions) return;
    SmartPtr<uZ::Command> command = static_cast<uZ::TaskCommandAdapter*>(task.get())->getAdaptedCommand();
    // Held while its name is read: the command may go on another thread.
    uZ::CommandRef dispatcher =
        command ? uZ::UIDispatcher::lockCommand(command->getCommandName()) : uZ::CommandRef();
    if (dispatcher) yvTask = SmartPtr<YVTask>(new YVUIDispatcherTask(dispatcher.get(), dispatcher->getName(), permissions));
  } else if (task->getClassType()->isDerivedFrom(YVTaskAdapter::Class())) {
    yvTask = static_cast<YVTaskAdapter*>(task.get())->getTask();
  }
  task.reset();
  if (!yvTask) return;
  deliver(this, nullptr, SmartPtr<YVEvent>(new YVTaskEvent(YVTaskEvent::TASK_ADDED, yvTask)), NewTaskLine);
}

bool YVAppHost::YVAppHostImpl::registerTask(const SmartPtr<YVTask>& task, unsigned id, const Module& module) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return callOnUiThread(
      RegisterTaskHandOffLine, /*failure=*/false, [&] { return registerTaskOnUiThread(task, id, module); }, gate_);
}

bool YVAppHost::YVAppHostImpl::registerTaskOnUiThread(const SmartPtr<YVTask>& task, unsigned id,
                                                     const Module& module) {
  if (!task || gate_->isClosed()) return false;
  const String name = commandName(appName_, task->getName());
  if (uZ::UIDispatcher::getCommand(name)) return false;
  if (!uZ::CommandResolver::getInstance(module).registerBinding(name, id)) return false;
  SmartPtr<YVTaskDispatcher> dispatcher(new YVTaskDispatcher(task, name, module, gate_));
  if (!dispatcher->isRegistered()) return false;  // another one took the name meanwhile
  SmartPtr<uZ::RestrictionManager> permissions = restrictionManager();
  if (!permissions || !permissions->grantPermission(dispatcher.get())) return false;
  {
    Locked locked(*this);
    // deinit may have run on another thread meanwhile: then the dispatcher goes here.
    if (gate_->isClosed()) return false;
    taskDispatchers_.push_back(dispatcher);
  }
  touchCommandsChanged();
  return rebuildToolbars(module);
}

bool YVAppHost::YVAppHostImpl::disableTask(const String& name) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  uZ::UIDispatcher* command = uZ::UIDispatcher::getCommand(commandName(appName_, name));
  if (command == nullptr) command = uZ::UIDispatcher::getCommand(name);
  if (command == nullptr) return false;
  SmartPtr<uZ::RestrictionManager> permissions = restrictionManager();
  if (!permissions || !permissions->denyPermission(command)) return false;
  touchCommandsChanged();
  return true;
}

SmartPtr<YVTask> YVAppHost::YVAppHostImpl::getRegisteredTask(const String& name) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::RestrictionManager> permissions = restrictionManager();
  if (!permissions) return {};
  const String full = commandName(appName_, name);
  if (uZ::UIDispatcher* command = uZ::UIDispatcher::getCommand(full))
    return SmartPtr<YVTask>(new YVUIDispatcherTask(command, full, permissions));
  if (uZ::UIDispatcher* command = uZ::UIDispatcher::getCommand(name))
    return SmartPtr<YVTask>(new YVUIDispatcherTask(command, name, permissions));
  return {};
}

void YVAppHost::YVAppHostImpl::getRegisteredTasks(YVArray<SmartPtr<YVTask>>& tasks) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  uZ::UIDispatcher::CommandMap commands = uZ::UIDispatcher::getCommands();
  SmartPtr<uZ::RestrictionManager> permissions = restrictionManager();
  if (!permissions) return;
  for (auto it = commands.begin(); it != commands.end();) {
    it = permissions->isPermissionGranted(it->second, SmartPtr<const uZ::StateContext>()) ? std::next(it)
                                                                                           : commands.erase(it);
  }
  tasks.resize(commands.size());
  std::size_t i = 0;
  for (const auto& [name, command] : commands)
    tasks[i++] = SmartPtr<YVTask>(new YVUIDispatcherTask(command, name, permissions));
}

std::unique_ptr<CMFCToolBar> YVAppHost::YVAppHostImpl::makeToolbar(unsigned id, const Module& module) const {
  auto toolbar = std::make_unique<CMFCToolBar>();
  CWnd* mainWindow = uZ::getSafeMainWnd();
  if (toolbar->Create(mainWindow, WS_CHILD, AFX_IDW_TOOLBAR) != TRUE) return nullptr;
  uZ::ResourceAssembler assembler(mainWindow, SmartPtr<uZ::StateContext>(), /*flag=*/true, theModule());
  assembler.assembleToolBar(toolbar.get(), id, module, /*mode=*/1, /*locked=*/true,
                            uZ::CommandInterf::AccessibilityUser);
  return toolbar;
}

void* YVAppHost::YVAppHostImpl::registerToolbar(String name, unsigned id, const Module& module) {
  return callOnUiThread<void*>(
      RegisterToolbarHandOffLine, nullptr,
      [&]() -> void* { return registerToolbarOnUiThread(String(name), id, module); }, gate_);
}

void* YVAppHost::YVAppHostImpl::registerToolbarOnUiThread(const String& name, unsigned id, const Module& module) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  uZ::AppInterface* app = theMainApp();
  if (app == nullptr || gate_->isClosed()) return nullptr;
  app->registerAppToolbar(name, id, module);
  std::unique_ptr<CMFCToolBar> toolbar = makeToolbar(id, module);
  if (!toolbar) return nullptr;
  std::unique_ptr<CMFCToolBar> former = std::exchange(toolbars_[id], std::move(toolbar));
  former.reset();
  return toolbars_[id]->GetSafeHwnd();
}

bool YVAppHost::YVAppHostImpl::rebuildToolbars(const Module& module) {
  for (auto& [id, toolbar] : toolbars_) {
    // The successor first: a toolbar whose successor cannot be made keeps its window.
    std::unique_ptr<CMFCToolBar> successor = makeToolbar(id, module);
    if (!successor) return false;
    std::unique_ptr<CMFCToolBar> former = std::exchange(toolbar, std::move(successor));
    if (former) former->DestroyWindow();
  }
  return true;
}

HICON YVAppHost::YVAppHostImpl::getIconForTask(unsigned id) const {
  // Unlike the other operations, this one keeps the caller's module state.
  return callOnUiThread<HICON>(
      GetIconForTaskHandOffLine, nullptr, [&] { return iconForTaskOnUiThread(id); }, gate_);
}

HICON YVAppHost::YVAppHostImpl::iconForTaskOnUiThread(unsigned id) const {
  for (const auto& [toolbarId, toolbar] : toolbars_) {
    if (!toolbar) continue;
    const int index = toolbar->CommandToIndex(id, 0);
    if (index < 0) continue;
    UINT buttonId = 0, style = 0;
    int image = -1;
    toolbar->GetButtonInfo(index, buttonId, style, image);
    if (image < 0) continue;
    const CMFCToolBarImages* images = toolbar->GetLockedImages();
    if (images == nullptr || image >= images->GetCount()) continue;
    return images->ExtractIconW(image);
  }
  return nullptr;
}

YVAppHost::YVAppHostImpl::ViewEntry YVAppHost::YVAppHostImpl::findView(uZ::BaseViewer* viewer) {
  Locked locked(*this);
  auto it = views_.find(viewer);
  return it == views_.end() ? ViewEntry{} : it->second;
}

YVAppHost::YVAppHostImpl::WorkspaceEntry YVAppHost::YVAppHostImpl::findWorkspace(
    const SmartPtr<uZ::ModelContext>& context) {
  Locked locked(*this);
  auto it = workspaces_.find(context.get());
  return it == workspaces_.end() ? WorkspaceEntry{} : it->second;
}

String YVAppHost::YVAppHostImpl::getAPIVersion() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return uZ::version.getApiVersion().getReleaseNumbers();
}

SmartPtr<YVView> YVAppHost::YVAppHostImpl::getActiveViewer() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::BaseViewer> active = uZ::BaseViewer::getActiveLeadViewer();
  if (!active) return {};
  Locked locked(*this);
  auto it = views_.find(active.get());
  return it == views_.end() ? SmartPtr<YVView>() : it->second.view;
}

void YVAppHost::YVAppHostImpl::getViewers(YVArray<SmartPtr<YVView>>& views) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  std::vector<SmartPtr<YVView>> copy;
  {
    Locked locked(*this);
    copy.reserve(views_.size());
    for (const auto& [viewer, entry] : views_) copy.push_back(entry.view);
  }
  // The app's array is filled outside the lock: its resize is the app's code.
  if (copy.empty()) return;
  views.resize(copy.size());
  for (std::size_t i = 0; i < copy.size(); ++i) views[i] = copy[i];
}

SmartPtr<YVWorkspace> YVAppHost::YVAppHostImpl::getWorkspace() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  Locked locked(*this);
  return workspaces_.empty() ? SmartPtr<YVWorkspace>() : workspaces_.begin()->second.workspace;
}

void YVAppHost::YVAppHostImpl::setStatusText(const String& text) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (uZ::AppInterface* app = theMainApp()) app->setStatusText(text);
}

int YVAppHost::YVAppHostImpl::eventsInFlight() const { return gate_->inProgress(); }

bool YVAppHost::YVAppHostImpl::waitForEventsInFlight(unsigned milliseconds) const {
  // With the app's own calls, the views' work on worker threads (a removed drawable's scene
  // object leaving), which may have started in the app's shutdown, after its gate closed.
  return gate_->drain(milliseconds) && pendingViewWork().drain(milliseconds);
}

}  // namespace YV_1_1
