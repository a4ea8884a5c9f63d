/*
 * Holds what belongs to one open model and tracks which model is current on each thread. Shared
 * parts sit in locked values, so getters hand out a counted reference that stays valid after a
 * replacement. Point structures load on detached workers that signal their handler when finished.
 * Constructing a HandleMakeCurrent pushes a context onto a per-thread chain, which
 * currentForThread reads, and destroying it takes that context off again.
 */
#include "uzlib/modelcontext.h"

#include <thread>
#include <utility>

#include "uzlib/allocmain.h"
#include "uzlib/command.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"
#include "uzlib/selection.h"
#include "uzlib/taskmanager.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {
// Innermost live handle of the calling thread (a plain pointer: nothing to destroy).
thread_local ModelContext::HandleMakeCurrent* t_current = nullptr;
}  // namespace

UZ_IMPLEMENT_CLASS(ScanPointOctDataBase, L"ScanPointOctDataBase", BaseNode, frameworkModule())

ScanPointOctDataBase::ScanPointOctDataBase(bool structureLoaded) : structureLoaded_(structureLoaded) {}

ScanPointOctDataBase::~ScanPointOctDataBase() = default;

std::vector<SmartPtr<PtSetObject>> ScanPointOctDataBase::getScans() const { return scans_.get(); }

void ScanPointOctDataBase::setScans(std::vector<SmartPtr<PtSetObject>> scans) { scans_.set(std::move(scans)); }

namespace {
LockedValue<PointLoadHandler::BuildHook>& buildHook() {
  static auto* hook = new LockedValue<PointLoadHandler::BuildHook>();
  return *hook;
}
}  // namespace

UZ_IMPLEMENT_CLASS(PointLoadHandler, L"PointLoadHandler", BaseNode, frameworkModule())

PointLoadHandler::PointLoadHandler() = default;

PointLoadHandler::~PointLoadHandler() { waitForStructureLoaded(); }

void PointLoadHandler::startStructureLoad(SmartPtr<ScanPointOctDataBase> db, std::vector<SmartPtr<PtSetObject>> scans) {
  if (!db) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted before the thread starts, so a wait that begins right after this call already sees
    // the load.
    ++running_;
  }
  // The worker holds the database and the scans, never the handler: it only signals it,
  // and the handler's destructor waits for that signal.
  std::thread([this, db = std::move(db), scans = std::move(scans)]() mutable {
    if (const BuildHook hook = buildHook().get()) hook();
    // The scans go in before the flag is raised, so the structure is not reported loaded while the
    // old list is still in place.
    db->setScans(std::move(scans));
    db->setStructureLoaded(true);
    // Dropped before the signal, so once a wait returns the worker no longer holds the database.
    db.reset();
    std::lock_guard<std::mutex> guard(lock_);
    --running_;
    // Notifying under the lock matters: the waiter cannot return, and the handler cannot be
    // destroyed, until the worker has finished with done_ and released lock_.
    done_.notify_all();
  }).detach();
}

void PointLoadHandler::waitForStructureLoaded() {
  std::unique_lock<std::mutex> guard(lock_);
  // Waits for all loads in progress: with two started, running_ must fall from 2 to 0. With none
  // it returns at once.
  done_.wait(guard, [&] { return running_ == 0; });
}

void PointLoadHandler::setBuildHook(BuildHook hook) { buildHook().set(std::move(hook)); }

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
  // Goes through setRoot instead of filling root_ directly, so that the root also learns its
  // context.
  setRoot(SmartPtr<RootObject>(new RootObject()));
  SmartPtr<JobManagerInterface> jobs(new JobManagerInterface());
  jobs->setTaskManager(SmartPtr<TaskManager>(new TaskManager()));
  // The completion manager is given this context as a bare pointer, which is why the destructor
  // shuts it down first.
  jobs->setCompletionJobManager(SmartPtr<JobManagerCompletion>(new JobManagerCompletion(this)));
  jobs_.set(std::move(jobs));
}

ModelContext::~ModelContext() {
  // Jobs run on this context: none may still run once its members go.
  if (SmartPtr<JobManagerInterface> jobs = jobs_.get())
    if (SmartPtr<JobManagerCompletion> completion = jobs->getCompletionJobManager()) completion->shutDown();
  // The exchange empties the field before stopping, so getExecutionThread gives null meanwhile,
  // while the local reference keeps the thread object alive through stop.
  if (SmartPtr<FunctorThread> thread = executionThread_.exchange(nullptr)) thread->stop();
}

SmartPtr<FunctorThread> ModelContext::getExecutionThread() const { return executionThread_.get(); }

void ModelContext::setExecutionThread(SmartPtr<FunctorThread> thread) { executionThread_.set(std::move(thread)); }

SmartPtr<RootObject> ModelContext::root() const { return root_.get(); }

void ModelContext::setRoot(SmartPtr<RootObject> root) {
  // Stored before the root is published, so whoever obtains it from root() finds its context set.
  // A null root is accepted and clears the field.
  if (root) root->context_.store(this, std::memory_order_release);
  root_.set(std::move(root));
}

String ModelContext::getFilePath() const { return filePath_.get(); }

void ModelContext::setFilePath(const String& path) { filePath_.set(path); }

SmartPtr<PointLoadHandler> ModelContext::createPointLoader() {
  SmartPtr<PointLoadHandler> fresh(new PointLoadHandler());
  SmartPtr<PointLoadHandler> existing = pointLoader_.get();
  if (existing) return existing;
  pointLoader_.set(fresh);
  return fresh;
}

SmartPtr<PointLoadHandler> ModelContext::getPointLoadHandler() const { return pointLoader_.get(); }

SmartPtr<JobManagerInterface> ModelContext::getJobManagerInterface() const { return jobs_.get(); }

void ModelContext::setJobManagerInterface(SmartPtr<JobManagerInterface> jobs) { jobs_.set(std::move(jobs)); }

SmartPtr<ScanDataRepository> ModelContext::getScanDataRepository() const { return scanData_.get(); }

void ModelContext::setScanDataRepository(SmartPtr<ScanDataRepository> repository) {
  scanData_.set(std::move(repository));
}

SmartPtr<StateContext> ModelContext::getStateContext() const { return stateContext_.get(); }

void ModelContext::setStateContext(SmartPtr<StateContext> context) { stateContext_.set(std::move(context)); }

// The new handle becomes the innermost and remembers the one before it. Since the chain is per
// thread, a handle must be destroyed on the thread that created it.
ModelContext::HandleMakeCurrent::HandleMakeCurrent(const SmartPtr<const ModelContext>& context)
    : context_(context), outer_(t_current) {
  t_current = this;
}

ModelContext::HandleMakeCurrent::~HandleMakeCurrent() {
  // Handles end in reverse order of creation; one that ends out of order is unlinked.
  if (t_current == this) {
    t_current = outer_;
  } else {
    // With A, B and C created in that order, ending B first finds C, whose outer_ is B, and points
    // it at A. C stays current, and ending it later restores A instead of the dead B.
    for (HandleMakeCurrent* h = t_current; h != nullptr; h = h->outer_) {
      if (h->outer_ == this) {
        h->outer_ = outer_;
        break;
      }
    }
  }
}

SmartPtr<ModelContext> ModelContext::currentForThread() {
  // Looks at the innermost handle alone: one made with a null context gives null even if an outer
  // handle has a context.
  return SmartPtr<ModelContext>(t_current ? const_cast<ModelContext*>(t_current->context_.get()) : nullptr);
}

AttrContainer* ModelContext::runFieldFactory(const String& className) const {
  return AttrContainer::createByClassName(className);
}

}  // namespace uZv7m5p1i3199t0
