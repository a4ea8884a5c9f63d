#include "uzlib/modelcontext.h"

#include <utility>

#include "uzlib/allocmain.h"
#include "uzlib/command.h"
#include "uzlib/object.h"
#include "uzlib/taskmanager.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {
// Innermost live handle of the calling thread (a plain pointer: nothing to destroy).
thread_local ModelContext::HandleMakeCurrent* t_current = nullptr;
}  // namespace

UZ_IMPLEMENT_CLASS(ScanPointOctDataBase, L"ScanPointOctDataBase", BaseNode, frameworkModule())

ScanPointOctDataBase::~ScanPointOctDataBase() = default;

UZ_IMPLEMENT_CLASS(ScanDataRepository, L"ScanDataRepository", BaseNode, frameworkModule())

ScanDataRepository::ScanDataRepository() = default;
ScanDataRepository::~ScanDataRepository() = default;

SmartPtr<ScanPointOctDataBase> ScanDataRepository::getSpatialDB() const { return spatialDB_.get(); }

void ScanDataRepository::setSpatialDB(SmartPtr<ScanPointOctDataBase> db) { spatialDB_.set(std::move(db)); }

UZ_IMPLEMENT_CLASS(ModelContext, L"ModelContext", BaseNode, frameworkModule())

ModelContext::ModelContext(const String& name)
    : name_(name),
      scanData_(SmartPtr<ScanDataRepository>(new ScanDataRepository())),
      stateContext_(SmartPtr<StateContext>(new StateContext())),
      lock_(std::make_unique<ModelLock>()) {
  setRoot(SmartPtr<RootObject>(new RootObject()));
  SmartPtr<JobManagerInterface> jobs(new JobManagerInterface());
  jobs->setTaskManager(SmartPtr<TaskManager>(new TaskManager()));
  jobs_.set(std::move(jobs));
}

ModelContext::~ModelContext() {
  if (SmartPtr<FunctorThread> thread = executionThread_.exchange(nullptr)) thread->stop();
}

SmartPtr<FunctorThread> ModelContext::getExecutionThread() const { return executionThread_.get(); }

void ModelContext::setExecutionThread(SmartPtr<FunctorThread> thread) { executionThread_.set(std::move(thread)); }

SmartPtr<RootObject> ModelContext::root() const { return root_.get(); }

void ModelContext::setRoot(SmartPtr<RootObject> root) {
  if (root) root->context_.store(this, std::memory_order_release);
  root_.set(std::move(root));
}

SmartPtr<JobManagerInterface> ModelContext::getJobManagerInterface() const { return jobs_.get(); }

void ModelContext::setJobManagerInterface(SmartPtr<JobManagerInterface> jobs) { jobs_.set(std::move(jobs)); }

SmartPtr<ScanDataRepository> ModelContext::getScanDataRepository() const { return scanData_.get(); }

void ModelContext::setScanDataRepository(SmartPtr<ScanDataRepository> repository) {
  scanData_.set(std::move(repository));
}

SmartPtr<StateContext> ModelContext::getStateContext() const { return stateContext_.get(); }

void ModelContext::setStateContext(SmartPtr<StateContext> context) { stateContext_.set(std::move(context)); }

ModelContext::HandleMakeCurrent::HandleMakeCurrent(const SmartPtr<const ModelContext>& context)
    : context_(context), outer_(t_current) {
  t_current = this;
}

ModelContext::HandleMakeCurrent::~HandleMakeCurrent() {
  // Handles end in reverse order of creation; one that ends out of order is unlinked.
  if (t_current == this) {
    t_current = outer_;
  } else {
    for (HandleMakeCurrent* h = t_current; h != nullptr; h = h->outer_) {
      if (h->outer_ == this) {
        h->outer_ = outer_;
        break;
      }
    }
  }
}

SmartPtr<ModelContext> ModelContext::currentForThread() {
  return SmartPtr<ModelContext>(t_current ? const_cast<ModelContext*>(t_current->context_.get()) : nullptr);
}

AttrContainer* ModelContext::runFieldFactory(const String& className) const {
  return AttrContainer::createByClassName(className);
}

}  // namespace uZv7m5p1i3199t0
