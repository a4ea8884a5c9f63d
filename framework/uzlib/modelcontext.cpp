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
thread_local const ModelContext* t_currentContext = nullptr;
}  // namespace

UZ_IMPLEMENT_CLASS(ScanPointOctDataBase, L"ScanPointOctDataBase", BaseNode, frameworkModule())

ScanPointOctDataBase::~ScanPointOctDataBase() = default;

UZ_IMPLEMENT_CLASS(ScanDataRepository, L"ScanDataRepository", BaseNode, frameworkModule())

ScanDataRepository::ScanDataRepository() = default;
ScanDataRepository::~ScanDataRepository() = default;

SmartPtr<ScanPointOctDataBase> ScanDataRepository::getSpatialDB() const {
  std::lock_guard<std::mutex> lock(lock_);
  return spatialDB_;
}

void ScanDataRepository::setSpatialDB(SmartPtr<ScanPointOctDataBase> db) {
  SmartPtr<ScanPointOctDataBase> old;
  std::lock_guard<std::mutex> lock(lock_);
  old = std::exchange(spatialDB_, std::move(db));
}

UZ_IMPLEMENT_CLASS(ModelContext, L"ModelContext", BaseNode, frameworkModule())

ModelContext::ModelContext(const String& name)
    : name_(name),
      root_(new RootObject()),
      jobs_(new JobManagerInterface()),
      scanData_(new ScanDataRepository()),
      stateContext_(new StateContext()),
      lock_(std::make_unique<ModelLock>()) {
  root_->context_.store(this, std::memory_order_release);
  jobs_->setTaskManager(SmartPtr<TaskManager>(new TaskManager()));
}

ModelContext::~ModelContext() {
  SmartPtr<FunctorThread> thread;
  {
    std::lock_guard<std::mutex> lock(partsLock_);
    thread = std::move(executionThread_);
  }
  if (thread) thread->stop();
}

SmartPtr<FunctorThread> ModelContext::getExecutionThread() const {
  std::lock_guard<std::mutex> lock(partsLock_);
  return executionThread_;
}

void ModelContext::setExecutionThread(SmartPtr<FunctorThread> thread) {
  SmartPtr<FunctorThread> old;
  std::lock_guard<std::mutex> lock(partsLock_);
  old = std::exchange(executionThread_, std::move(thread));
}

SmartPtr<RootObject> ModelContext::root() const {
  std::lock_guard<std::mutex> lock(partsLock_);
  return root_;
}

void ModelContext::setRoot(SmartPtr<RootObject> root) {
  if (root) root->context_.store(this, std::memory_order_release);
  SmartPtr<RootObject> old;
  std::lock_guard<std::mutex> lock(partsLock_);
  old = std::exchange(root_, std::move(root));
}

SmartPtr<JobManagerInterface> ModelContext::getJobManagerInterface() const {
  std::lock_guard<std::mutex> lock(partsLock_);
  return jobs_;
}

void ModelContext::setJobManagerInterface(SmartPtr<JobManagerInterface> jobs) {
  SmartPtr<JobManagerInterface> old;
  std::lock_guard<std::mutex> lock(partsLock_);
  old = std::exchange(jobs_, std::move(jobs));
}

SmartPtr<StateContext> ModelContext::getStateContext() const {
  std::lock_guard<std::mutex> lock(partsLock_);
  return stateContext_;
}

void ModelContext::setStateContext(SmartPtr<StateContext> context) {
  SmartPtr<StateContext> old;
  std::lock_guard<std::mutex> lock(partsLock_);
  old = std::exchange(stateContext_, std::move(context));
}

SmartPtr<ScanDataRepository> ModelContext::getScanDataRepository() const {
  std::lock_guard<std::mutex> lock(partsLock_);
  return scanData_;
}

void ModelContext::setScanDataRepository(SmartPtr<ScanDataRepository> repository) {
  SmartPtr<ScanDataRepository> old;
  std::lock_guard<std::mutex> lock(partsLock_);
  old = std::exchange(scanData_, std::move(repository));
}

ModelContext::HandleMakeCurrent::HandleMakeCurrent(const SmartPtr<const ModelContext>& context)
    : context_(context), outer_(t_current) {
  t_current = this;
  t_currentContext = context_.get();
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
  t_currentContext = t_current ? t_current->context_.get() : nullptr;
}

SmartPtr<ModelContext> ModelContext::currentForThread() {
  return SmartPtr<ModelContext>(const_cast<ModelContext*>(t_currentContext));
}

}  // namespace uZv7m5p1i3199t0
