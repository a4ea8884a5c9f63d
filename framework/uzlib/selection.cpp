/*
 * Picks the scan points that lie inside a box, keeps the picks in queryable form and runs such
 * work on background threads. JobManagerCompletion wraps a job in a RunJobFunctor and queues it on
 * a shared thread or one of its own. There run() takes the job from Waiting through Running to
 * Complete or Aborted around its execute(). Path3dSelectionJob::execute gathers the scans under
 * the model lock, tests their points and publishes the result, which PtSelectionFormula passes on
 * from its input job.
 */
#include "uzlib/selection.h"

#include <algorithm>
#include <iterator>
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

// Never freed, so a job thread can still read the hook while the process exits.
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
  // After a finished run this leaves the state alone, as abort() moves only a waiting job to
  // Aborted.
  ~RunJobFunctor() override { job_->abort(); }
  void call() override {
    // Works on its own copy, so replacing the hook meanwhile does not disturb this call.
    if (const JobManagerCompletion::RunHook hook = runHook().get()) hook(*job_);
    job_->run(*context_);
  }

 private:
  SmartPtr<JobObjectAttrContainer> job_;
  ModelContext* context_;
};

// The faces of the box count as inside.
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
  // The flag comes before the state change, so a job that is already running, which the exchange
  // below leaves alone, still learns of the request.
  abortRequested_.store(true, std::memory_order_release);
  RunState waiting = RunState::Waiting;
  // A job that has not started is Aborted at once, and a later run() then does nothing.
  state_.compare_exchange_strong(waiting, RunState::Aborted, std::memory_order_acq_rel);
}

void JobObjectAttrContainer::run(ModelContext& context) {
  RunState waiting = RunState::Waiting;
  // Only one caller can move the job out of Waiting, so a job runs at most once and an aborted one
  // never starts.
  if (!state_.compare_exchange_strong(waiting, RunState::Running, std::memory_order_acq_rel)) return;
  bool done = false;
  try {
    // A request that arrives during the work wins even if execute() succeeded.
    done = execute(context) && !abortRequested();
  } catch (const std::exception&) {
    // An exception such as a failed allocation ends the job as Aborted instead of leaving the
    // thread's function.
    done = false;
  }
  // The release order makes what execute() wrote visible to a thread that reads this state with
  // acquire.
  state_.store(done ? RunState::Complete : RunState::Aborted, std::memory_order_release);
}

UZ_IMPLEMENT_CLASS(SelectionEntry, L"SelectionEntry", BaseNode, frameworkModule())

SelectionEntry::SelectionEntry(SmartPtr<PtSetObject> scan, std::vector<std::uint64_t> cells)
    : scan_(std::move(scan)), cells_(std::move(cells)) {}

SelectionEntry::SelectionEntry(SmartPtr<PtSetObject> scan) : scan_(std::move(scan)) {}

SelectionEntry::~SelectionEntry() = default;

SmartPtr<PointSet> SelectionEntry::getPointSet() const { return scan_ ? scan_->getPointSet() : SmartPtr<PointSet>(); }

// Without a scan or point set the grid is 0 x 0, so the bounds checks of the callers refuse all
// cells.
void SelectionEntry::gridSize(std::uint32_t& columns, std::uint32_t& rows) const {
  SmartPtr<PointSet> set = getPointSet();
  columns = set ? set->getNumCols() : 0;
  rows = set ? set->getNumRows() : 0;
}

std::uint64_t SelectionEntry::getCellIndex(int column, int row) const {
  std::uint32_t columns = 0, rows = 0;
  gridSize(columns, rows);
  if (column < 0 || row < 0 || std::uint32_t(column) >= columns || std::uint32_t(row) >= rows) return NoCell;
  const std::uint64_t cell = std::uint64_t(std::uint32_t(row)) * columns + std::uint32_t(column);
  // The search needs cells_ in ascending order, which Path3dSelectionJob provides. In a grid of 10
  // columns, column 3 of row 2 is cell 23, answered only if it is in the list.
  return std::binary_search(cells_.begin(), cells_.end(), cell) ? cell : NoCell;
}

// Needs an entry whose scan has a point set, and an index from getCellIndex other than NoCell.
ScanPtColor<Vec3d<float>> SelectionEntry::readPoint(std::uint64_t index) const {
  return scan_->getPointSet()->getPointData().at(index);
}

UZ_IMPLEMENT_CLASS(RectSelection, L"RectSelection", SelectionEntry, frameworkModule())

RectSelection::RectSelection(SmartPtr<PtSetObject> scan, const RECT& rect)
    : SelectionEntry(std::move(scan)), rect_(rect) {}

RectSelection::~RectSelection() = default;

std::uint64_t RectSelection::getCellIndex(int column, int row) const {
  // Right and bottom are exclusive: left 2 and right 5 cover columns 2, 3 and 4. The rectangle may
  // reach past the grid, hence the second check. No cell list is kept, as all grid cells inside
  // the rectangle belong.
  if (column < rect_.left || column >= rect_.right || row < rect_.top || row >= rect_.bottom) return NoCell;
  std::uint32_t columns = 0, rows = 0;
  gridSize(columns, rows);
  if (column < 0 || row < 0 || std::uint32_t(column) >= columns || std::uint32_t(row) >= rows) return NoCell;
  return std::uint64_t(std::uint32_t(row)) * columns + std::uint32_t(column);
}

UZ_IMPLEMENT_CLASS(PtSelectionQuadtree, L"PtSelectionQuadtree", BaseNode, frameworkModule())

PtSelectionQuadtree::PtSelectionQuadtree(std::vector<SmartPtr<SelectionEntry>> entries)
    : entries_(std::move(entries)) {}

PtSelectionQuadtree::~PtSelectionQuadtree() = default;

UZ_IMPLEMENT_CLASS(PtSelectionOctree, L"PtSelectionOctree", BaseNode, frameworkModule())

PtSelectionOctree::PtSelectionOctree(std::vector<SmartPtr<ScanPointOctDataBase>> databases,
                                     std::vector<ScanSelection> points)
    : databases_(std::move(databases)), points_(std::move(points)) {}

PtSelectionOctree::~PtSelectionOctree() = default;

UZ_IMPLEMENT_CLASS(PtSelection3d, L"PtSelection3d", BaseNode, frameworkModule())

PtSelection3d::PtSelection3d(SmartPtr<PtSelectionQuadtree> block, SmartPtr<PtSelectionOctree> octree)
    : block_(std::move(block)), octree_(std::move(octree)) {}

PtSelection3d::~PtSelection3d() = default;

bool PtSelection3d::isReady(bool) const noexcept { return ready_.load(std::memory_order_acquire); }

UZ_IMPLEMENT_CLASS(Path3dSelectionJob, L"Path3dSelectionJob", JobObjectAttrContainer, frameworkModule())

SmartPtr<Path3dSelectionJob> Path3dSelectionJob::create(const YVBoundingBoxTemplate<float>& box, Form form) {
  return SmartPtr<Path3dSelectionJob>(new Path3dSelectionJob(box, form));
}

Path3dSelectionJob::Path3dSelectionJob(const YVBoundingBoxTemplate<float>& box, Form form) : box_(box), form_(form) {}

Path3dSelectionJob::~Path3dSelectionJob() = default;

std::vector<ScanSelection> Path3dSelectionJob::getResult() const { return result_.get(); }

SmartPtr<PtSelection3d> Path3dSelectionJob::getResultSelection() const { return selection_.get(); }

SmartPtr<PtSelection3d> Path3dSelectionJob::makeSelection(ModelContext& context,
                                                          const std::vector<ScanSelection>& picked) const {
  // Fills just one of the two parts of the selection and leaves the other null. The cells are
  // copied, since the caller still publishes picked as its own result.
  if (form_ == Form::Block) {
    std::vector<SmartPtr<SelectionEntry>> entries;
    for (const ScanSelection& s : picked) entries.emplace_back(new SelectionEntry(s.scan, s.cells));
    return SmartPtr<PtSelection3d>(
        new PtSelection3d(SmartPtr<PtSelectionQuadtree>(new PtSelectionQuadtree(entries)), {}));
  }
  std::vector<SmartPtr<ScanPointOctDataBase>> databases;
  // Without a repository or spatial database the list stays empty, and the selection carries the
  // points alone.
  if (SmartPtr<ScanDataRepository> repository = context.getScanDataRepository())
    if (SmartPtr<ScanPointOctDataBase> db = repository->getSpatialDB()) databases.push_back(db);
  return SmartPtr<PtSelection3d>(
      new PtSelection3d({}, SmartPtr<PtSelectionOctree>(new PtSelectionOctree(databases, picked))));
}

bool Path3dSelectionJob::execute(ModelContext& context) {
  CreateObjList scans(0, -1);
  {
    // The lock covers only the gathering of the scans. The list holds smart pointers, so the scans
    // stay alive during the long search without it.
    AllocMain lock(true, &context);
    SmartPtr<RootObject> root = context.root();
    if (root) root->classTypeVisitor(scans, PtSetObject::Class(), 1);
  }
  std::vector<ScanSelection> result;
  for (const SmartPtr<Object>& object : scans.objects()) {
    // Asked once per scan, so an abort takes effect when the current scan has been searched.
    if (abortRequested()) return false;
    SmartPtr<PtSetObject> scan(static_cast<PtSetObject*>(object.get()));
    SmartPtr<PointSet> set = scan->getPointSet();
    if (!set) continue;
    PointData& data = set->getPointData();
    // An unloaded scan is read all the same; one that cannot be loaded (logged) is passed over.
    const LoadedForRead loaded(data);
    if (loaded.code() != IoOk) continue;
    if (!data.tryLock(PointData::SharedLock)) return false;  // someone changes it: give up
    // Let go of on every way out: a failed allocation below ends the job, not the lock.
    struct Release {
      PointData& data;
      ~Release() { data.unlock(PointData::SharedLock); }
    } release{data};
    const Mat4d<double> m = set->getTransformation();
    ScanSelection picked{scan, {}};
    // Asked again under the shared lock; data that is no longer loaded counts as having no points.
    const std::uint64_t n = data.isLoaded() ? data.getNumPoints() : 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      const Vec3d<float> p = data.at(i).getPosition();
      // 0 0 0 marks a cell without a return. Transformed, it would land on the scan's translation
      // and be picked whenever the box holds that spot.
      if (p.x == 0 && p.y == 0 && p.z == 0) continue;
      const Vec3d<double> g = scanToGlobal(m, p.x, p.y, p.z);
      // i only grows, so the cells come out sorted, as SelectionEntry's search needs them.
      if (inside(box_, g.x, g.y, g.z)) picked.cells.push_back(i);
    }
    if (!picked.cells.empty()) result.push_back(std::move(picked));
  }
  // The selection is made first, because the next line moves the list away. Both are set only
  // here, so a run given up early publishes neither.
  selection_.set(makeSelection(context, result));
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
  // Null when the input is missing or is another kind of job.
  return SmartPtr<Path3dSelectionJob>(dynamic_cast<Path3dSelectionJob*>(input.get()));
}

SmartPtr<PtSelection3d> PtSelectionFormula::getResultSelection() const {
  SmartPtr<Path3dSelectionJob> job = getSelectionJob();
  return job ? job->getResultSelection() : SmartPtr<PtSelection3d>();
}

bool PtSelectionFormula::execute(ModelContext& context) {
  SmartPtr<Path3dSelectionJob> job = getSelectionJob();
  if (!job) return false;
  // Runs the input job on this thread. If it has already completed, run() returns at once and the
  // formula succeeds with the result it has.
  job->run(context);
  return job->isRuntimeComplete();
}

UZ_IMPLEMENT_CLASS(JobManagerCompletion, L"JobManagerCompletion", BaseNode, frameworkModule())

JobManagerCompletion::JobManagerCompletion(ModelContext* context) : context_(context) {}

JobManagerCompletion::~JobManagerCompletion() { shutDown(); }

int JobManagerCompletion::startJob(const SmartPtr<JobObjectAttrContainer>& job, bool) {
  if (!job) return IoFailed;
  if (job->wantsOwnThread()) return startOnOwnThread(job);
  SmartPtr<FunctorThread> thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!shutDown_) {
      // The shared thread is made for the first job that needs it.
      if (!thread_) {
        thread_ = SmartPtr<FunctorThread>(new FunctorThread(false));
        thread_->start();
      }
      // A reference taken under the mutex keeps the thread object alive for the queueing below,
      // which happens outside it, even if shutDown() lets go of its own.
      thread = thread_;
    }
  }
  // The carrier aborts the job when the thread does not take it.
  if (!thread || !thread->addFunctorToQueue(SmartPtr<GenericFunctor>(new RunJobFunctor(job, context_))))
    return IoFailed;
  return IoOk;
}

int JobManagerCompletion::startOnOwnThread(const SmartPtr<JobObjectAttrContainer>& job) {
  std::vector<OwnThread> finished;  // joined after the mutex
  SmartPtr<FunctorThread> thread(new FunctorThread(false));
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shutDown_) {
      // No carrier exists yet that would abort the job, so it is done by hand.
      job->abort();
      return IoFailed;
    }
    // Entries to keep move to the front, and done marks the first one to drop: its job has ended
    // and its thread is idle.
    auto done = std::stable_partition(ownThreads_.begin(), ownThreads_.end(), [](const OwnThread& t) {
      using RunState = JobObjectAttrContainer::RunState;
      const RunState s = t.job->runState();
      // An aborted job may still be inside its run: only an idle thread is joined here, so
      // starting a job never waits for another one to wind down.
      return (s != RunState::Complete && s != RunState::Aborted) || t.thread->isBusy();
    });
    std::move(done, ownThreads_.end(), std::back_inserter(finished));
    ownThreads_.erase(done, ownThreads_.end());
    // Listed before its thread starts, so that a shutDown() from here on finds the job and can
    // abort it.
    ownThreads_.push_back({job, thread});
  }
  for (OwnThread& t : finished) t.thread->stop();
  if (!thread->start() || !thread->addFunctorToQueue(SmartPtr<GenericFunctor>(new RunJobFunctor(job, context_)))) {
    // If the thread did not start, no carrier was made; where one was, aborting twice does no
    // harm.
    job->abort();
    return IoFailed;
  }
  return IoOk;
}

void JobManagerCompletion::shutDown() {
  SmartPtr<FunctorThread> thread;
  std::vector<OwnThread> own;
  {
    // The threads are taken out under the mutex but joined after it, so a job that calls
    // startJob() meanwhile is refused rather than deadlocked. A second call finds nothing left to
    // stop, which lets the destructor follow an explicit shutDown().
    std::lock_guard<std::mutex> guard(lock_);
    shutDown_ = true;
    thread = std::move(thread_);
    own.swap(ownThreads_);
  }
  // Long jobs are asked to stop first, then every thread is joined: none outlives the context.
  for (OwnThread& t : own) t.job->abort();
  for (OwnThread& t : own) t.thread->stop();
  if (thread) thread->stop();
}

// One hook serves all managers in the process.
void JobManagerCompletion::setRunHook(RunHook hook) { runHook().set(std::move(hook)); }

}  // namespace uZv7m5p1i3199t0
