#pragma once
// The model of one open workspace: its state, its execution thread, its root object, its
// task manager and scan data, and its model lock (taken through AllocMain and friends).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "uzlib/functorthread.h"
#include "uzlib/lockedvalue.h"
#include "yvbase/basenode.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class AttrContainer;
class JobManagerInterface;
class PtSetObject;
class RootObject;
class StateContext;

// The spatial point database of a workspace. Loading its structure takes a while after
// the workspace opened; whoever loads it reports it here.
class UZ_API ScanPointOctDataBase : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit ScanPointOctDataBase(bool structureLoaded = false);
  ~ScanPointOctDataBase() override;

  bool isStructureLoaded() const noexcept { return structureLoaded_.load(std::memory_order_acquire); }
  void setStructureLoaded(bool loaded) noexcept { structureLoaded_.store(loaded, std::memory_order_release); }

  // The scans whose points the database covers, in model order.
  std::vector<SmartPtr<PtSetObject>> getScans() const;
  void setScans(std::vector<SmartPtr<PtSetObject>> scans);

 private:
  std::atomic<bool> structureLoaded_;
  LockedValue<std::vector<SmartPtr<PtSetObject>>> scans_;
};

// Builds the structure of a loaded model's spatial database on a worker thread of its own;
// waitForStructureLoaded returns once the last build started has finished.
class UZ_API PointLoadHandler : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  PointLoadHandler();
  ~PointLoadHandler() override;  // waits for a build that still runs

  // Starts building the database's structure over the scans; the database reports its
  // structure loaded when the build is done.
  void startStructureLoad(SmartPtr<ScanPointOctDataBase> db, std::vector<SmartPtr<PtSetObject>> scans);
  void waitForStructureLoaded();

  // Test hook: run by each build before it finishes (tests hold the build back).
  using BuildHook = std::function<void()>;
  static void setBuildHook(BuildHook hook);

 private:
  std::mutex lock_;
  std::condition_variable done_;
  int running_ = 0;
};

class UZ_API ScanDataRepository : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  ScanDataRepository();
  ~ScanDataRepository() override;

  // Null while the workspace has no spatial database.
  SmartPtr<ScanPointOctDataBase> getSpatialDB() const;
  void setSpatialDB(SmartPtr<ScanPointOctDataBase> db);

 private:
  LockedValue<SmartPtr<ScanPointOctDataBase>> spatialDB_;
};

class UZ_API ModelContext : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // States of a context. Work may be handed to other threads from StateOpen on.
  enum State : std::uint32_t { StateCreated = 0, StateLoading = 1, StateOpen = 2 };

  // A new context: state StateCreated, a root object, a job-manager interface with a task
  // manager and a completion job manager, a scan data repository without spatial database,
  // no execution thread.
  explicit ModelContext(const String& name = String());
  ~ModelContext() override;  // stops its job and execution threads

  const String& getName() const noexcept { return name_; }

  std::uint32_t getState() const noexcept { return state_.load(std::memory_order_acquire); }
  void setState(std::uint32_t state) noexcept { state_.store(state, std::memory_order_release); }

  // The thread that runs the context's work; null when it has none.
  SmartPtr<FunctorThread> getExecutionThread() const;
  void setExecutionThread(SmartPtr<FunctorThread> thread);

  SmartPtr<RootObject> root() const;
  void setRoot(SmartPtr<RootObject> root);
  // The path of the workspace file the model was loaded from or saved to (empty: none).
  String getFilePath() const;
  void setFilePath(const String& path);
  // Makes the context's point loader (once; later calls answer the same one).
  SmartPtr<PointLoadHandler> createPointLoader();
  // Null until createPointLoader.
  SmartPtr<PointLoadHandler> getPointLoadHandler() const;
  // Set after the point loader was made, by whoever opens the model: loads of the model
  // then build the database's structure on the loader's thread.
  bool usesPointLoader() const noexcept { return usesPointLoader_.load(std::memory_order_acquire); }
  void setUsesPointLoader(bool on) noexcept { usesPointLoader_.store(on, std::memory_order_release); }
  SmartPtr<JobManagerInterface> getJobManagerInterface() const;
  void setJobManagerInterface(SmartPtr<JobManagerInterface> jobs);
  SmartPtr<ScanDataRepository> getScanDataRepository() const;
  void setScanDataRepository(SmartPtr<ScanDataRepository> repository);
  // The state context commands are asked and run in for this model (one per context,
  // made with it); null only after a test removed it.
  SmartPtr<StateContext> getStateContext() const;
  void setStateContext(SmartPtr<StateContext> context);

  // Makes a context current for the calling thread while it lives (nested handles: the
  // innermost wins).
  class UZ_API HandleMakeCurrent {
   public:
    explicit HandleMakeCurrent(const SmartPtr<const ModelContext>& context);
    HandleMakeCurrent(const HandleMakeCurrent&) = delete;
    HandleMakeCurrent& operator=(const HandleMakeCurrent&) = delete;
    ~HandleMakeCurrent();

   private:
    friend class ModelContext;
    SmartPtr<const ModelContext> context_;
    HandleMakeCurrent* outer_;
  };
  // The context made current for the calling thread by a live handle, or null.
  static SmartPtr<ModelContext> currentForThread();

  // A new framework object of the registered class of that name (the API's type names are
  // translated before), made through the class factory (AttrContainer::createByClassName);
  // null when the class is unknown or its objects are not made that way. The caller takes
  // the first reference.
  AttrContainer* runFieldFactory(const String& className) const;

  // The model lock; AllocMain, ReleaseAllocMain, AllocMainAll and SyncAll take it.
  struct ModelLock;
  ModelLock& modelLock() const noexcept { return *lock_; }

 private:
  String name_;
  std::atomic<std::uint32_t> state_{StateCreated};
  LockedValue<SmartPtr<FunctorThread>> executionThread_;
  LockedValue<SmartPtr<RootObject>> root_;
  LockedValue<String> filePath_;
  LockedValue<SmartPtr<PointLoadHandler>> pointLoader_;
  std::atomic<bool> usesPointLoader_{false};
  LockedValue<SmartPtr<JobManagerInterface>> jobs_;
  LockedValue<SmartPtr<ScanDataRepository>> scanData_;
  LockedValue<SmartPtr<StateContext>> stateContext_;
  std::unique_ptr<ModelLock> lock_;
};

}  // namespace uZv7m5p1i3199t0
