#pragma once
// Iterators that serve the points of a background collection job: over the workspace's
// whole point cloud (YVPointCloudIterator) and over a spatial selection
// (YVSpatialSelectionIterator). The job starts when the iterator is made; next() serves
// the batch it holds and otherwise polls the job every 5 ms for the next one. The points
// come as the job delivers them (global coordinates), without transformation or skipping.
// An iterator dropped before the job ended stops the job.
#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "private_files/yvgriditerators.h"
#include "uzlib/collectpoints.h"
#include "uzlib/modelcontext.h"
#include "uzlib/selection.h"
#include "yvpointiterator.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

// Draining a collection job: the part both kinds share.
class YV_TEST_API CollectedPoints {
 public:
  static constexpr unsigned PollMilliseconds = 5;

  CollectedPoints() = default;
  CollectedPoints(const CollectedPoints&) = delete;
  CollectedPoints& operator=(const CollectedPoints&) = delete;
  ~CollectedPoints();

  // Submits the job on the context's completion job manager; false (and no job kept)
  // when there is none or it refuses.
  bool start(const SmartPtr<uZ::CollectPointsJob>& job, uZ::ModelContext& context);
  // The next point, waiting for the job as needed; false once it ended with nothing left.
  bool next(YVPointXYZRGB& point);
  // Stops a job that still runs and lets go of it.
  void stop() noexcept;
  const SmartPtr<uZ::CollectPointsJob>& job() const noexcept { return job_; }

 private:
  SmartPtr<uZ::CollectPointsJob> job_;
  std::vector<uZ::CollectPointsJob::Record> batch_;
  std::int64_t next_ = 0;
  std::int64_t last_ = -1;
};

class YV_TEST_API YVPointCloudIterator final : public YVPointIteratorBase {
  UZ_DECLARE_CLASS()
 public:
  YVPointCloudIterator(const SmartPtr<uZ::ScanPointOctDataBase>& database, const SmartPtr<uZ::ModelContext>& context);
  ~YVPointCloudIterator() override;
  bool next() override;
  // Internal (tests): the running collection, or null.
  const SmartPtr<uZ::CollectPointsJob>& getJob() const noexcept { return points_.job(); }

 private:
  SmartPtr<uZ::ModelContext> context_;  // its own: locked while the job and database go
  SmartPtr<uZ::ScanPointOctDataBase> source_;
  CollectedPoints points_;
};

class YV_TEST_API YVSpatialSelectionIterator final : public YVPointIteratorBase {
  UZ_DECLARE_CLASS()
 public:
  YVSpatialSelectionIterator(const SmartPtr<uZ::PtSelectionOctree>& selection,
                             const SmartPtr<uZ::ModelContext>& context);
  ~YVSpatialSelectionIterator() override;
  bool next() override;
  const SmartPtr<uZ::CollectPointsJob>& getJob() const noexcept { return points_.job(); }

 private:
  SmartPtr<uZ::PtSelectionOctree> source_;
  CollectedPoints points_;
};

}  // namespace YV_1_1
