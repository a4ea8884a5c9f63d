#include "uzlib/selection.h"

#include <stdexcept>
#include <utility>

#include "uzlib/allocmain.h"
#include "uzlib/functor.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

LockedValue<JobManagerCompletion::RunHook>& runHook() {
  static auto* hook = new LockedValue<JobManagerCompletion::RunHook>();
  return *hook;
}

// Carries one job to the job thread; a job that never ran ends aborted when the carrier
// goes (the thread stopped and dropped it).
class RunJobFunctor final : public GenericFunctor {
 public:
  RunJobFunctor(SmartPtr<JobObjectAttrContainer> job, ModelContext* context)
      : GenericFunctor(false), job_(std::move(job)), context_(context) {}
  ~RunJobFunctor() override { job_->abort(); }
  void call() override {
    if (const JobManagerCompletion::RunHook hook = runHook().get()) hook(*job_);
    job_->run(*context_);
  }

 private:
  SmartPtr<JobObjectAttrContainer> job_;
  ModelContext* context_;
};

bool inside(const YVBoundingBoxTemplate<float>& box, double x, double y, double z) {
  return x >= box.min.x && x <= box.max.x && y >= box.min.y && y <= box.max.y && z >= box.min.z && z <= box.max.z;
}

}  // namespace

ValidationInterface::~ValidationInterface() = default;

UZ_IMPLEMENT_CLASS(JobObjectAttrContainer, L"JobObjectAttrContainer", JobObjectInOut, frameworkModule())

JobObjectAttrContainer::JobObjectAttrContainer(CreateType type, const JobObjectAttrContainer* source)
    : JobObjectInOut(type, source) {}

JobObjectAttrContainer::~JobObjectAttrContainer() = default;

void JobObjectAttrContainer::abort() noexcept {
  abortRequested_.store(true, std::memory_order_release);
  RunState waiting = RunState::Waiting;
  state_.compare_exchange_strong(waiting, RunState::Aborted, std::memory_order_acq_rel);
}

void JobObjectAttrContainer::run(ModelContext& context) {
  RunState waiting = RunState::Waiting;
  if (!state_.compare_exchange_strong(waiting, RunState::Running, std::memory_order_acq_rel)) return;
  bool done = false;
  try {
    done = execute(context) && !abortRequested();
  } catch (const std::exception&) {
    done = false;
  }
  state_.store(done ? RunState::Complete : RunState::Aborted, std::memory_order_release);
}

UZ_IMPLEMENT_CLASS(Path3dSelectionJob, L"Path3dSelectionJob", JobObjectAttrContainer, frameworkModule())

SmartPtr<Path3dSelectionJob> Path3dSelectionJob::create(const YVBoundingBoxTemplate<float>& box) {
  return SmartPtr<Path3dSelectionJob>(new Path3dSelectionJob(box));
}

Path3dSelectionJob::Path3dSelectionJob(const YVBoundingBoxTemplate<float>& box) : box_(box) {}

Path3dSelectionJob::~Path3dSelectionJob() = default;

std::vector<ScanSelection> Path3dSelectionJob::getResult() const { return result_.get(); }

bool Path3dSelectionJob::execute(ModelContext& context) {
  CreateObjList scans(0, -1);
  {
    AllocMain lock(true, &context);
    SmartPtr<RootObject> root = context.root();
    if (root) root->classTypeVisitor(scans, PtSetObject::Class(), 1);
  }
  std::vector<ScanSelection> result;
  for (const SmartPtr<Object>& object : scans.objects()) {
    if (abortRequested()) return false;
    SmartPtr<PtSetObject> scan(static_cast<PtSetObject*>(object.get()));
    SmartPtr<PointSet> set = scan->getPointSet();
    if (!set || !scan->isDataLoaded()) continue;
    PointData& data = set->getPointData();
    if (!data.tryLock(PointData::SharedLock)) return false;  // someone changes it: give up
    // Let go of on every way out: a failed allocation below ends the job, not the lock.
    struct Release {
      PointData& data;
      ~Release() { data.unlock(PointData::SharedLock); }
    } release{data};
    const Mat4d<double> m = set->getTransformation();
    ScanSelection picked{scan, {}};
    const std::uint64_t n = data.isLoaded() ? data.getNumPoints() : 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      const Vec3d<float> p = data.at(i).getPosition();
      if (p.x == 0 && p.y == 0 && p.z == 0) continue;
      const double x = m[12] + p.z * m[8] + p.y * m[4] + p.x * m[0];
      const double y = m[13] + p.z * m[9] + p.y * m[5] + p.x * m[1];
      const double z = m[14] + p.z * m[10] + p.y * m[6] + p.x * m[2];
      if (inside(box_, x, y, z)) picked.cells.push_back(i);
    }
    if (!picked.cells.empty()) result.push_back(std::move(picked));
  }
  result_.set(std::move(result));
  return true;
}

UZ_IMPLEMENT_CLASS(PtSelectionFormula, L"PtSelectionFormula", JobObjectAttrContainer, frameworkModule())

PtSelectionFormula::PtSelectionFormula(CreateType type, const PtSelectionFormula* source)
    : JobObjectAttrContainer(type, source) {}

PtSelectionFormula::~PtSelectionFormula() = default;

void PtSelectionFormula::init(CreateType, const AttrContainer*) {}

bool PtSelectionFormula::isValid(int) const { return isRuntimeComplete(); }

SmartPtr<Path3dSelectionJob> PtSelectionFormula::getSelectionJob() const {
  SmartPtr<JobObjectInOut> input = getPermanentInput(0);
  return SmartPtr<Path3dSelectionJob>(dynamic_cast<Path3dSelectionJob*>(input.get()));
}

bool PtSelectionFormula::execute(ModelContext& context) {
  SmartPtr<Path3dSelectionJob> job = getSelectionJob();
  if (!job) return false;
  job->run(context);
  return job->isRuntimeComplete();
}

UZ_IMPLEMENT_CLASS(JobManagerCompletion, L"JobManagerCompletion", BaseNode, frameworkModule())

JobManagerCompletion::JobManagerCompletion(ModelContext* context) : context_(context) {}

JobManagerCompletion::~JobManagerCompletion() { shutDown(); }

int JobManagerCompletion::startJob(const SmartPtr<JobObjectAttrContainer>& job, bool) {
  if (!job) return IoFailed;
  SmartPtr<FunctorThread> thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!shutDown_) {
      if (!thread_) {
        thread_ = SmartPtr<FunctorThread>(new FunctorThread(false));
        thread_->start();
      }
      thread = thread_;
    }
  }
  // The carrier aborts the job when the thread does not take it.
  if (!thread || !thread->addFunctorToQueue(SmartPtr<GenericFunctor>(new RunJobFunctor(job, context_))))
    return IoFailed;
  return IoOk;
}

void JobManagerCompletion::shutDown() {
  SmartPtr<FunctorThread> thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    shutDown_ = true;
    thread = std::move(thread_);
  }
  if (thread) thread->stop();
}

void JobManagerCompletion::setRunHook(RunHook hook) { runHook().set(std::move(hook)); }

}  // namespace uZv7m5p1i3199t0
