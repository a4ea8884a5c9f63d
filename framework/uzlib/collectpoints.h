#pragma once
// The background job that collects points: every point with a return of a spatial
// database's scans, or of a spatial selection, in global coordinates as double records.
// It runs on a thread of its own (JobManagerCompletion::startJob) and hands the points over
// in batches: the reader takes what has been collected so far with moveCollectedPoints
// while the job goes on. Scans are read in model order, cells in index order; a scan whose
// points are not loaded is loaded for the collection and unloaded after it (one that cannot
// be loaded is passed over). With a clipping context only the points inside its boxes are
// collected. Asked to stop (abort) it ends at its next batch.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "uzlib/clipping.h"
#include "uzlib/selection.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

class ScanPointOctDataBase;

class UZ_API CollectPointsJob : public JobObjectAttrContainer {
  UZ_DECLARE_CLASS()
 public:
  using Record = ScanPtColor<Vec3d<double>>;

  static SmartPtr<CollectPointsJob> create(ScanPointOctDataBase& database,
                                           SmartPtr<PersistableClippingBoxContext> clipping = {});
  static SmartPtr<CollectPointsJob> create(const PtSelectionOctree& selection,
                                           SmartPtr<PersistableClippingBoxContext> clipping = {});
  const SmartPtr<PersistableClippingBoxContext>& getClippingContext() const noexcept { return clipping_; }
  ~CollectPointsJob() override;

  // Normals are delivered unless asked otherwise (0 then).
  void setNormalRequested(bool requested) noexcept { normals_.store(requested, std::memory_order_release); }
  bool isComplete() const noexcept { return isRuntimeComplete(); }
  bool wantsOwnThread() const noexcept override { return true; }

  // Points collected and not yet handed over.
  std::int64_t numCollectedPoints() const;
  // Hands them over: afterwards out holds exactly that batch.
  void moveCollectedPoints(std::vector<Record>& out);

  // Test hook: how many points the job collects before it offers them (0: the default).
  static void setBatchPoints(std::size_t points);
  static constexpr std::size_t DefaultBatchPoints = 65536;

 protected:
  CollectPointsJob(std::vector<ScanSelection> sources, SmartPtr<PersistableClippingBoxContext> clipping);
  bool execute(ModelContext& context) override;

 private:
  // One scan's points; false when the job was asked to stop.
  bool collectScan(const ScanSelection& source, std::size_t batchPoints);
  void offer(std::vector<Record>& batch);

  std::vector<ScanSelection> sources_;  // no cells: every cell of the scan
  SmartPtr<PersistableClippingBoxContext> clipping_;
  std::atomic<bool> normals_{true};
  mutable std::mutex lock_;
  std::vector<Record> collected_;
};

}  // namespace uZv7m5p1i3199t0
