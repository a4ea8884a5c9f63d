#pragma once
// Background jobs of a model and the point selections they make: a job that runs once on
// the context's job thread and then is complete or aborted (JobObjectAttrContainer), the
// job that selects the points inside a box (Path3dSelectionJob), the selection formula
// over such a job (PtSelectionFormula), and the completion job manager that runs them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "uzlib/functorthread.h"
#include "uzlib/jobobject.h"
#include "uzlib/lockedvalue.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

class ModelContext;
class PtSetObject;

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

// Selects every point with a return whose global position lies inside the box (bounds
// included). It reads the loaded scans of the model and ends aborted when a scan's point
// data is locked against it or the job was asked to stop.
class UZ_API Path3dSelectionJob : public JobObjectAttrContainer {
  UZ_DECLARE_CLASS()
 public:
  static SmartPtr<Path3dSelectionJob> create(const YVBoundingBoxTemplate<float>& box);
  ~Path3dSelectionJob() override;

  const YVBoundingBoxTemplate<float>& getBox() const noexcept { return box_; }
  // The result once complete (empty before).
  std::vector<ScanSelection> getResult() const;

 protected:
  explicit Path3dSelectionJob(const YVBoundingBoxTemplate<float>& box);
  bool execute(ModelContext& context) override;

 private:
  YVBoundingBoxTemplate<float> box_;
  LockedValue<std::vector<ScanSelection>> result_;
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
  ModelContext* context_;  // the owner; outlives the manager's thread (shutDown)
  std::mutex lock_;
  SmartPtr<FunctorThread> thread_;
  bool shutDown_ = false;
};

}  // namespace uZv7m5p1i3199t0
