#include "hostapplication.h"

#include <algorithm>

#include "appsdriver.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/functor.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/pointset.h"
#include "uzlib/progressbar.h"

namespace yvhost {
namespace {

// From this state on, the app manager hands workspace events to other threads.
constexpr std::uint32_t kOpenState = 2;

String fileName(const String& path) {
  const std::string p = path.stringPath();
  return String::fromUTF8(p.substr(p.find_last_of('/') + 1));
}

}  // namespace

HostApplication::HostApplication() { setAppType(AppTypeHost); }

HostApplication::~HostApplication() = default;

void HostApplication::setApps(AppsDriver* apps) {
  std::lock_guard<std::mutex> locked(lock_);
  apps_ = apps;
}

bool HostApplication::onUi(const std::function<void()>& work) {
  SmartPtr<uZ::DelayedAppInterfaceOperations> queue = getDelayedOperations();
  if (!queue) return false;
  SmartPtr<uZ::GenericFunctor> functor(uZ::FunctionPtrFunctor::create(work));
  return queue->delayOperation(functor, true, nullptr);
}

int HostApplication::openDocumentFile(const wchar_t* path) {
  int result = uZ::IoFailed;
  const String file(path);
  if (!onUi([&] { result = openOnUi(file); })) return uZ::IoFailed;
  return result;
}

int HostApplication::openOnUi(const String& path) {
  closeOnUi();  // the host has one workspace at a time
  uZ::ProgressBar progress(String(L"Opening ") + fileName(path), 0);
  uZ::Models* models = uZ::Models::instance();
  const int id = models->newContext(L"workspace", true, false, 0);
  SmartPtr<uZ::ModelContext> context = models->context(id);
  if (!context) return uZ::IoFailed;
  uZ::ModelStorage storage(true, context);
  if (!storage.load(path, false, false, -1)) {
    models->rmContext(id);
    std::lock_guard<std::mutex> locked(lock_);
    lastOpenError_ = storage.lastError();
    return storage.lastCode() != uZ::IoOk ? storage.lastCode() : uZ::IoFailed;
  }
  context->setState(kOpenState);
  models->setCurrentContext(id);
  AppsDriver* apps = nullptr;
  {
    std::lock_guard<std::mutex> locked(lock_);
    workspaceId_ = id;
    lastOpenError_.clear();
    apps = apps_;
  }
  if (apps) apps->workspaceOpened(*context);
  return uZ::IoOk;
}

int HostApplication::closeWorkspace() {
  int result = 1;
  onUi([&] { result = closeOnUi(); });
  return result;
}

int HostApplication::closeOnUi() {
  int id = -1;
  AppsDriver* apps = nullptr;
  {
    std::lock_guard<std::mutex> locked(lock_);
    id = std::exchange(workspaceId_, -1);
    apps = apps_;
  }
  uZ::Models* models = uZ::Models::instance();
  SmartPtr<uZ::ModelContext> context = id >= 0 ? models->context(id) : SmartPtr<uZ::ModelContext>();
  if (!context) return 1;
  if (apps) apps->workspaceClosed(*context);
  models->setCurrentContext(uZ::Models::CurrentContext);
  models->rmContext(id);
  return 0;
}

SmartPtr<uZ::ModelContext> HostApplication::workspace() const {
  int id = -1;
  {
    std::lock_guard<std::mutex> locked(lock_);
    id = workspaceId_;
  }
  return id >= 0 ? uZ::Models::instance()->context(id) : SmartPtr<uZ::ModelContext>();
}

std::string HostApplication::lastOpenError() const {
  std::lock_guard<std::mutex> locked(lock_);
  return lastOpenError_;
}

void HostApplication::setStatusText(const String& text) {
  AppInterface::setStatusText(text);
  std::lock_guard<std::mutex> locked(lock_);
  ++statusChanges_;
}

std::uint64_t HostApplication::statusChanges() const {
  std::lock_guard<std::mutex> locked(lock_);
  return statusChanges_;
}

void HostApplication::registerAppToolbar(const String& name, unsigned id, const Module& module) {
  std::lock_guard<std::mutex> locked(lock_);
  const HINSTANCE instance = module.getInstance();
  std::erase_if(toolbars_, [&](const Toolbar& t) { return t.id == id && t.module == instance; });
  toolbars_.push_back({name.stringUTF8(), id, instance});
}

std::vector<HostApplication::Toolbar> HostApplication::toolbars() const {
  std::lock_guard<std::mutex> locked(lock_);
  return toolbars_;
}

}  // namespace yvhost
