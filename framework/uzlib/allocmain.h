#pragma once
// The model locks. Each model context has one lock, shared for reading or exclusive for
// writing, re-entrant per thread (a thread may take it again in either form while it holds
// it). The guards here are the only way to take it.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"
#include "uzlib/modelcontext.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

struct ModelContext::ModelLock {
  struct Holds {
    int reads = 0;
    int writes = 0;
  };

  std::mutex mutex;
  std::condition_variable changed;
  DWORD writer = 0;
  int writeDepth = 0;
  std::map<DWORD, int> readers;
  int waiting = 0;  // threads blocked until they may take the lock

  // Waits on `changed` until `ready`, counted in `waiting` meanwhile.
  template <class Ready>
  void await(std::unique_lock<std::mutex>& lock, Ready ready) {
    ++waiting;
    changed.wait(lock, ready);
    --waiting;
  }

  // Blocking, exclusive. A thread that reads may write once the other readers have left.
  void lockWrite(DWORD self);
  // Blocking, shared.
  void lockRead(DWORD self);
  // Without waiting: false when another thread writes (or, for writing, reads).
  bool tryLockRead(DWORD self);
  bool tryLockWrite(DWORD self);
  void unlockWrite(DWORD self);
  void unlockRead(DWORD self);
  Holds holdsOf(DWORD self);
  // Gives up every hold of the thread at once, and takes them back (blocking).
  Holds giveUp(DWORD self);
  void restore(DWORD self, Holds holds);
};

// Holds the model lock of one context for its lifetime (or until release()).
class UZ_API AllocMain {
 public:
  enum class Wait { Block, Try };

  // write true: exclusive; returns once the lock is held (at once for a null context).
  // write false: shared, tried once without waiting; isLocked() tells whether it holds.
  AllocMain(bool write, const SmartPtr<ModelContext>& context);
  AllocMain(bool write, ModelContext* context);
  // Either form, waiting or tried once.
  AllocMain(bool write, const SmartPtr<ModelContext>& context, Wait wait);
  AllocMain(const AllocMain&) = delete;
  AllocMain& operator=(const AllocMain&) = delete;
  ~AllocMain();

  bool isLocked() const noexcept { return held_; }
  // Drops what the guard holds; nothing when it holds nothing.
  void release();
  const SmartPtr<ModelContext>& context() const noexcept { return context_; }

  // Test hook: asked (without a lock held) before each try; true refuses it.
  using RefuseHook = std::function<bool(const ModelContext& context)>;
  static void setRefuseHook(RefuseHook hook);

  // True while the calling thread holds the context's lock in either form.
  static bool isHeldByCallingThread(const ModelContext& context);

 private:
  friend class ReleaseAllocMain;
  void acquire();

  SmartPtr<ModelContext> context_;
  bool write_;
  Wait wait_;
  bool held_ = false;
};

// Gives a held AllocMain up for its own lifetime and takes it back at its end.
class UZ_API ReleaseAllocMain {
 public:
  explicit ReleaseAllocMain(AllocMain& guard);
  ReleaseAllocMain(const ReleaseAllocMain&) = delete;
  ReleaseAllocMain& operator=(const ReleaseAllocMain&) = delete;
  ~ReleaseAllocMain();

 private:
  AllocMain& guard_;
  bool released_;
};

// The locks of all registered model contexts at once, exclusive, taken in address order.
class UZ_API AllocMainAll {
 public:
  AllocMainAll() = default;
  AllocMainAll(const AllocMainAll&) = delete;
  AllocMainAll& operator=(const AllocMainAll&) = delete;
  ~AllocMainAll();

  void acquireLocks();
  void releaseLocks();

 private:
  std::vector<SmartPtr<ModelContext>> held_;
};

// Held around a hand-off of work to another thread that waits for it: gives up every model
// lock the calling thread holds (whatever guards took them) and takes them all back at its
// end, in address order, so that the other thread can lock the model meanwhile. Guards of
// the calling thread keep reporting that they hold their lock. The flag and the context
// are accepted for the call shape; the stand-in gives up the locks of every context.
class UZ_API SyncAll {
 public:
  SyncAll(bool flag, const SmartPtr<ModelContext>& context);
  SyncAll(const SyncAll&) = delete;
  SyncAll& operator=(const SyncAll&) = delete;
  ~SyncAll();

 private:
  struct Given {
    SmartPtr<ModelContext> context;
    ModelContext::ModelLock::Holds holds;
  };
  std::vector<Given> given_;
};

}  // namespace uZv7m5p1i3199t0
