/*
 * Walks a job's scans one after another, turns their cells into global records and gathers these
 * in a batch that belongs to the running thread. offer passes a full batch on to collected_ under
 * lock_, and moveCollectedPoints empties it from the reader's side, so the mutex is taken per
 * batch and not per point. A scan that has no point set or cannot be loaded is skipped, while a
 * stop request ends the whole job with false.
 */
#include "uzlib/collectpoints.h"

#include <algorithm>
#include <utility>

#include "platform/sync.h"
#include "uzlib/modelcontext.h"
#include "uzlib/pointset.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

std::atomic<std::size_t>& batchPointsHook() {
  static std::atomic<std::size_t> points{0};
  return points;
}

// How often a job whose scan is locked against it looks again.
constexpr unsigned kLockRetryMilliseconds = 1;

}  // namespace

UZ_IMPLEMENT_CLASS(CollectPointsJob, L"CollectPointsJob", JobObjectAttrContainer, frameworkModule())

SmartPtr<CollectPointsJob> CollectPointsJob::create(ScanPointOctDataBase& database,
                                                    SmartPtr<PersistableClippingBoxContext> clipping) {
  std::vector<ScanSelection> sources;
  for (SmartPtr<PtSetObject>& scan : database.getScans()) sources.push_back({std::move(scan), {}});
  return SmartPtr<CollectPointsJob>(new CollectPointsJob(std::move(sources), std::move(clipping)));
}

SmartPtr<CollectPointsJob> CollectPointsJob::create(const PtSelectionOctree& selection,
                                                    SmartPtr<PersistableClippingBoxContext> clipping) {
  std::vector<ScanSelection> sources;
  for (const ScanSelection& s : selection.getPoints())
    if (!s.cells.empty()) sources.push_back(s);  // an empty list would mean the whole scan
  return SmartPtr<CollectPointsJob>(new CollectPointsJob(std::move(sources), std::move(clipping)));
}

CollectPointsJob::CollectPointsJob(std::vector<ScanSelection> sources, SmartPtr<PersistableClippingBoxContext> clipping)
    : sources_(std::move(sources)), clipping_(std::move(clipping)) {}

CollectPointsJob::~CollectPointsJob() = default;

std::int64_t CollectPointsJob::numCollectedPoints() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<std::int64_t>(collected_.size());
}

void CollectPointsJob::moveCollectedPoints(std::vector<Record>& out) {
  // Cleared before the lock is taken, so the job does not wait for it; the swap then leaves the
  // job the caller's emptied buffer to fill.
  out.clear();
  std::lock_guard<std::mutex> guard(lock_);
  out.swap(collected_);
}

void CollectPointsJob::setBatchPoints(std::size_t points) { batchPointsHook().store(points); }

void CollectPointsJob::offer(std::vector<Record>& batch) {
  if (batch.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  // With nothing waiting, the swap hands the batch over without copying a record.
  if (collected_.empty()) {
    collected_.swap(batch);
  } else {
    collected_.insert(collected_.end(), batch.begin(), batch.end());
  }
  batch.clear();
}

bool CollectPointsJob::execute(ModelContext&) {
  const std::size_t hook = batchPointsHook().load();
  // Read once per run, so a change of the hook does not affect a job already running.
  const std::size_t batchPoints = hook == 0 ? DefaultBatchPoints : hook;
  for (const ScanSelection& source : sources_)
    if (!collectScan(source, batchPoints)) return false;
  return true;
}

bool CollectPointsJob::collectScan(const ScanSelection& source, std::size_t batchPoints) {
  SmartPtr<PointSet> set = source.scan ? source.scan->getPointSet() : SmartPtr<PointSet>();
  if (!set) return true;
  PointData& data = set->getPointData();
  // An unloaded scan is read all the same; one that cannot be loaded (logged) is passed over.
  const LoadedForRead loaded(data);
  // True sends execute on to the next scan; only a stop request makes this false.
  if (loaded.code() != IoOk) return !abortRequested();
  // A writer (a load or an unload) holds it only briefly: wait for it, not for ever.
  while (!data.tryLock(PointData::SharedLock)) {
    if (abortRequested()) return false;
    yvplatform::Sleep(kLockRetryMilliseconds);
  }
  const bool all = source.cells.empty();
  // Asked only once the shared lock is held. If the points are not loaded, n is 0 and the loop is
  // skipped, but the unlock below still runs.
  const std::uint64_t n = !data.isLoaded() ? 0 : (all ? data.getNumPoints() : source.cells.size());
  const Mat4d<double> m = set->getTransformation();
  const bool normals = normals_.load(std::memory_order_acquire);
  std::vector<Record> batch;
  batch.reserve(std::min<std::uint64_t>(n, batchPoints));
  bool stopped = false;
  for (std::uint64_t i = 0; i < n && !stopped; ++i) {
    const std::uint64_t cell = all ? i : source.cells[i];
    if (cell >= data.getNumPoints()) continue;
    const ScanRecord r = data.at(cell);
    const Vec3d<float> p = r.getPosition();
    // All zeros marks a cell without a return. This must be tested in scan coordinates, because
    // the transformation may move the origin elsewhere.
    if (p.x == 0 && p.y == 0 && p.z == 0) continue;
    const Vec3d<double> g = scanToGlobal(m, p.x, p.y, p.z);
    if (clipping_ && !clipping_->admits(g)) continue;
    batch.emplace_back(g, r.getColorGroup(), normals ? r.getNormal() : PackedNormal());
    // Only accepted points count: with batches of 65536, a scan yielding 150000 points is offered
    // at 65536 and 131072, and the last 18928 follow after the loop.
    if (batch.size() >= batchPoints) {
      offer(batch);
      stopped = abortRequested();
    }
  }
  data.unlock(PointData::SharedLock);
  // Offered after the scan is unlocked, so waiting for lock_ does not hold up a writer. After a
  // stop in the loop the batch is already empty.
  offer(batch);
  return !stopped && !abortRequested();
}

}  // namespace uZv7m5p1i3199t0
