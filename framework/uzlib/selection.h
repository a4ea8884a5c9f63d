#pragma once
// Background jobs of a model and the point selections they make: a job that runs once on
// the context's job thread and then is complete or aborted (JobObjectAttrContainer), the
// job that selects the points inside a box (Path3dSelectionJob), the selection result it
// makes (PtSelection3d, with a per-scan block part or a spatial part), the selection
// formula over such a job (PtSelectionFormula), and the completion job manager that runs
// them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"
#include "uzlib/functorthread.h"
#include "uzlib/jobobject.h"
#include "uzlib/lockedvalue.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

class ModelContext;
class PointSet;
class PtSetObject;
class ScanPointOctDataBase;

// Whether an object is in a usable state; what state 0 asks is up to the object.
class UZ_API ValidationInterface {
 public:
  virtual ~ValidationInterface();
  virtual bool isValid(int state) const = 0;
};

class UZ_API JobObjectAttrContainer : public JobObjectInOut {
  UZ_DECLARE_CLASS()
 public:
  enum class RunState : int { Waiting, Running, Complete, Aborted };

  explicit JobObjectAttrContainer(CreateType type = CreateNew, const JobObjectAttrContainer* source = nullptr);
  ~JobObjectAttrContainer() override;

  bool isAborted() const noexcept { return state_.load(std::memory_order_acquire) == RunState::Aborted; }
  bool isRuntimeComplete() const noexcept { return state_.load(std::memory_order_acquire) == RunState::Complete; }
  RunState runState() const noexcept { return state_.load(std::memory_order_acquire); }
  // Asks the job to stop: a waiting one ends aborted without running, a running one at its
  // next check. A finished job stays as it is.
  void abort() noexcept;
  bool abortRequested() const noexcept { return abortRequested_.load(std::memory_order_acquire); }

  // Runs the job once for the context (nothing when it ran already) and ends it complete
  // or aborted. Called without model lock.
  void run(ModelContext& context);
  // A job that may run long (collecting points) gets a thread of its own from the
  // completion job manager, so that it holds no other job back.
  virtual bool wantsOwnThread() const noexcept { return false; }

 protected:
  // The job's work: true when it completed, false when it gave up.
  virtual bool execute(ModelContext& context) = 0;

 private:
  std::atomic<RunState> state_{RunState::Waiting};
  std::atomic<bool> abortRequested_{false};
};

// The points of one scan that a selection holds: indices of grid cells.
struct ScanSelection {
  SmartPtr<PtSetObject> scan;
  std::vector<std::uint64_t> cells;
};

// The points of one scan that a block selection holds. The cell lookup answers the index
// of a selected cell's point and NoCell (all bits set) for every other cell, also for one
// outside the grid.
class UZ_API SelectionEntry : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  static constexpr std::uint64_t NoCell = ~std::uint64_t{0};

  // cells: indices of grid cells (r * columns + c), ascending.
  SelectionEntry(SmartPtr<PtSetObject> scan, std::vector<std::uint64_t> cells);
  ~SelectionEntry() override;

  const SmartPtr<PtSetObject>& getScan() const noexcept { return scan_; }
  // The scan's point set, or null.
  SmartPtr<PointSet> getPointSet() const;
  virtual std::uint64_t getCellIndex(int column, int row) const;
  // The record of a point the lookup answered, read in place; the caller holds a lock of
  // type 1 on the loaded point data.
  ScanPtColor<Vec3d<float>> readPoint(std::uint64_t index) const;
  const std::vector<std::uint64_t>& cells() const noexcept { return cells_; }

 protected:
  explicit SelectionEntry(SmartPtr<PtSetObject> scan);
  // The grid's column and row counts (0, 0 without a point set).
  void gridSize(std::uint32_t& columns, std::uint32_t& rows) const;

 private:
  SmartPtr<PtSetObject> scan_;
  std::vector<std::uint64_t> cells_;
};

// Every cell of a rectangle of one scan's grid (left and top included, right and bottom
// excluded), as far as it lies inside the grid.
class UZ_API RectSelection : public SelectionEntry {
  UZ_DECLARE_CLASS()
 public:
  RectSelection(SmartPtr<PtSetObject> scan, const RECT& rect);
  ~RectSelection() override;

  const RECT& getRect() const noexcept { return rect_; }
  std::uint64_t getCellIndex(int column, int row) const override;

 private:
  RECT rect_;
};

// The block (per-scan) part of a selection result.
class UZ_API PtSelectionQuadtree : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit PtSelectionQuadtree(std::vector<SmartPtr<SelectionEntry>> entries);
  ~PtSelectionQuadtree() override;
  const std::vector<SmartPtr<SelectionEntry>>& getScanSelections() const noexcept { return entries_; }

 private:
  std::vector<SmartPtr<SelectionEntry>> entries_;
};

// The spatial part of a selection result: the databases it covers and the points it holds.
class UZ_API PtSelectionOctree : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  PtSelectionOctree(std::vector<SmartPtr<ScanPointOctDataBase>> databases, std::vector<ScanSelection> points);
  ~PtSelectionOctree() override;
  const std::vector<SmartPtr<ScanPointOctDataBase>>& getDataBases() const noexcept { return databases_; }
  const std::vector<ScanSelection>& getPoints() const noexcept { return points_; }

 private:
  std::vector<SmartPtr<ScanPointOctDataBase>> databases_;
  std::vector<ScanSelection> points_;
};

// A selection result: a block part, a spatial part, or both (either may be null).
class UZ_API PtSelection3d : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  PtSelection3d(SmartPtr<PtSelectionQuadtree> block, SmartPtr<PtSelectionOctree> octree);
  ~PtSelection3d() override;

  // Ready unless a test said otherwise; the flag is accepted for the call shape.
  bool isReady(bool flag) const noexcept;
  // Test hook.
  void setReady(bool ready) noexcept { ready_.store(ready, std::memory_order_release); }
  const SmartPtr<PtSelectionQuadtree>& getBlockScanSelection() const noexcept { return block_; }
  const SmartPtr<PtSelectionOctree>& getOctreeSelection() const noexcept { return octree_; }

 private:
  SmartPtr<PtSelectionQuadtree> block_;
  SmartPtr<PtSelectionOctree> octree_;
  std::atomic<bool> ready_{true};
};

// Selects every point with a return whose global position lies inside the box (bounds
// included). It reads every scan of the model (loading one that is not in memory for the
// pass, and unloading it after) and ends aborted when a scan's point data is locked against
// it or the job was asked to stop. Its result is a block selection
// (one entry per scan) or a spatial one over the context's spatial database.
class UZ_API Path3dSelectionJob : public JobObjectAttrContainer {
  UZ_DECLARE_CLASS()
 public:
  enum class Form { Block, Spatial };

  static SmartPtr<Path3dSelectionJob> create(const YVBoundingBoxTemplate<float>& box, Form form = Form::Block);
  ~Path3dSelectionJob() override;

  const YVBoundingBoxTemplate<float>& getBox() const noexcept { return box_; }
  // The result once complete (empty before).
  std::vector<ScanSelection> getResult() const;
  // The result as a selection result once complete (null before).
  SmartPtr<PtSelection3d> getResultSelection() const;

 protected:
  Path3dSelectionJob(const YVBoundingBoxTemplate<float>& box, Form form);
  bool execute(ModelContext& context) override;

 private:
  SmartPtr<PtSelection3d> makeSelection(ModelContext& context, const std::vector<ScanSelection>& picked) const;

  YVBoundingBoxTemplate<float> box_;
  Form form_;
  LockedValue<std::vector<ScanSelection>> result_;
  LockedValue<SmartPtr<PtSelection3d>> selection_;
};

// A point selection as the model keeps it: its input 0 is the job that makes it. It is
// complete when that job completed, aborted when it aborted, and valid once complete.
class UZ_API PtSelectionFormula : public JobObjectAttrContainer, public ValidationInterface {
  UZ_DECLARE_CLASS()
 public:
  explicit PtSelectionFormula(CreateType type = CreateNew, const PtSelectionFormula* source = nullptr);
  ~PtSelectionFormula() override;

  virtual void init(CreateType type, const AttrContainer* source);
  bool isValid(int state) const override;
  // The job of input 0, when it is one.
  SmartPtr<Path3dSelectionJob> getSelectionJob() const;
  // That job's selection result (null before it completed).
  SmartPtr<PtSelection3d> getResultSelection() const;

 protected:
  bool execute(ModelContext& context) override;
};

// Runs jobs one after another on the context's job thread (started on first use).
class UZ_API JobManagerCompletion : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit JobManagerCompletion(ModelContext* context);
  ~JobManagerCompletion() override;  // stops the job thread: queued jobs end aborted

  // Queues the job; IoOk, or IoFailed (the job ends aborted) when the thread does not take
  // it. The flag is accepted for the call shape.
  virtual int startJob(const SmartPtr<JobObjectAttrContainer>& job, bool flag);
  // Stops the job thread; jobs still queued end aborted. Called by the context before it
  // goes.
  void shutDown();

  // Test hook: asked before each job runs, on the job thread (tests hold jobs back or
  // abort them there).
  using RunHook = std::function<void(JobObjectAttrContainer& job)>;
  static void setRunHook(RunHook hook);

 private:
  struct OwnThread {
    SmartPtr<JobObjectAttrContainer> job;
    SmartPtr<FunctorThread> thread;
  };
  int startOnOwnThread(const SmartPtr<JobObjectAttrContainer>& job);

  ModelContext* context_;  // the owner; outlives the manager's threads (shutDown)
  std::mutex lock_;
  SmartPtr<FunctorThread> thread_;
  std::vector<OwnThread> ownThreads_;  // finished ones are joined at the next start
  bool shutDown_ = false;
};

}  // namespace uZv7m5p1i3199t0
