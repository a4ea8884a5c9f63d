/*
 * Implements the per-context model locks and the guards that take them. A guard passes its thread
 * id to the context's ModelLock, which counts read and write depth per thread, and then notes the
 * context in a thread-local map. SyncAll uses that map to find and give up the thread's locks,
 * whichever guards took them, and later restores the same depths. While a thread writes, no other
 * thread is listed as a reader, and each unlock that may let a waiter in must notify.
 */
#include "uzlib/allocmain.h"

#include <algorithm>
#include <utility>

#include "platform/sync.h"
#include "uzlib/lockedvalue.h"
#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {
namespace {

LockedValue<AllocMain::RefuseHook>& refuseHook() {
  static auto* h = new LockedValue<AllocMain::RefuseHook>();  // lives as long as the process
  return *h;
}

// The contexts whose lock the calling thread holds in some form (SyncAll gives them up).
// The framework library is never unloaded, so a thread_local with a destructor is fine here.
thread_local std::map<const ModelContext*, SmartPtr<ModelContext>> t_held;

// The map's own reference keeps the context alive while the thread is noted as holding it.
void noteHeld(ModelContext* context) {
  if (t_held.find(context) == t_held.end()) t_held.emplace(context, SmartPtr<ModelContext>(context));
}

void noteReleased(ModelContext* context, DWORD self) {
  // Asked after the unlock: other guards of this thread may still hold the context, and its entry
  // must stay until both depths are zero.
  ModelContext::ModelLock::Holds h = context->modelLock().holdsOf(self);
  if (h.reads == 0 && h.writes == 0) t_held.erase(context);
}

int othersReading(const std::map<DWORD, int>& readers, DWORD self) {
  int n = 0;
  for (const auto& [tid, depth] : readers)
    if (tid != self) n += depth;
  return n;
}

}  // namespace

// ---- ModelLock ----

void ModelContext::ModelLock::lockWrite(DWORD self) {
  std::unique_lock<std::mutex> lock(mutex);
  if (writer == self) {
    ++writeDepth;
    return;
  }
  // The thread's own reads are left out, so a reader can move up to writing without first dropping
  // its read hold.
  await(lock, [&] { return writer == 0 && othersReading(readers, self) == 0; });
  writer = self;
  writeDepth = 1;
}

void ModelContext::ModelLock::lockRead(DWORD self) {
  std::unique_lock<std::mutex> lock(mutex);
  // A writer may also read. A thread that already reads gets in at once, since no other thread can
  // be the writer while it is listed.
  await(lock, [&] { return writer == 0 || writer == self; });
  ++readers[self];
}

bool ModelContext::ModelLock::tryLockRead(DWORD self) {
  std::lock_guard<std::mutex> lock(mutex);
  if (writer != 0 && writer != self) return false;
  ++readers[self];
  return true;
}

bool ModelContext::ModelLock::tryLockWrite(DWORD self) {
  std::lock_guard<std::mutex> lock(mutex);
  if (writer == self) {
    ++writeDepth;
    return true;
  }
  if (writer != 0 || othersReading(readers, self) != 0) return false;
  writer = self;
  writeDepth = 1;
  return true;
}

void ModelContext::ModelLock::unlockWrite(DWORD self) {
  std::lock_guard<std::mutex> lock(mutex);
  // An unlock from a thread that is not the writer changes nothing.
  if (writer != self || writeDepth == 0) return;
  // Inner unlocks leave the writer in place, so waiters are woken at the outermost one.
  if (--writeDepth == 0) {
    writer = 0;
    changed.notify_all();
  }
}

void ModelContext::ModelLock::unlockRead(DWORD self) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = readers.find(self);
  if (it == readers.end()) return;
  if (--it->second == 0) readers.erase(it);
  changed.notify_all();
}

ModelContext::ModelLock::Holds ModelContext::ModelLock::holdsOf(DWORD self) {
  std::lock_guard<std::mutex> lock(mutex);
  Holds h;
  auto it = readers.find(self);
  if (it != readers.end()) h.reads = it->second;
  if (writer == self) h.writes = writeDepth;
  return h;
}

ModelContext::ModelLock::Holds ModelContext::ModelLock::giveUp(DWORD self) {
  std::lock_guard<std::mutex> lock(mutex);
  Holds h;
  auto it = readers.find(self);
  if (it != readers.end()) {
    h.reads = it->second;
    readers.erase(it);
  }
  if (writer == self) {
    h.writes = writeDepth;
    writer = 0;
    writeDepth = 0;
  }
  changed.notify_all();
  return h;
}

void ModelContext::ModelLock::restore(DWORD self, Holds holds) {
  std::unique_lock<std::mutex> lock(mutex);
  // Writes come back before reads. With {reads 1, writes 2} the thread waits once to become the
  // writer, and the read then passes at once. Taking reads first could leave two threads each
  // waiting for the other's read to end.
  if (holds.writes > 0) {
    if (writer == self) {
      // The thread may have taken the lock again since giveUp, so the old depth is added to the
      // present one.
      writeDepth += holds.writes;
    } else {
      await(lock, [&] { return writer == 0 && othersReading(readers, self) == 0; });
      writer = self;
      writeDepth = holds.writes;
    }
  }
  if (holds.reads > 0) {
    await(lock, [&] { return writer == 0 || writer == self; });
    readers[self] += holds.reads;
  }
}

// ---- AllocMain ----

AllocMain::AllocMain(bool write, const SmartPtr<ModelContext>& context)
    : context_(context), write_(write), wait_(write ? Wait::Block : Wait::Try) {
  acquire();
}

AllocMain::AllocMain(bool write, ModelContext* context)
    : context_(context), write_(write), wait_(write ? Wait::Block : Wait::Try) {
  acquire();
}

AllocMain::AllocMain(bool write, const SmartPtr<ModelContext>& context, Wait wait)
    : context_(context), write_(write), wait_(wait) {
  acquire();
}

AllocMain::~AllocMain() { release(); }

// A failed try returns with held_ still false, so the later release does nothing. A null context
// counts as held but touches no lock and no map entry.
void AllocMain::acquire() {
  if (held_) return;
  if (!context_) {
    held_ = true;  // nothing to lock
    return;
  }
  const DWORD self = yvplatform::GetCurrentThreadId();
  ModelContext::ModelLock& lock = context_->modelLock();
  if (wait_ == Wait::Block) {
    if (write_) {
      lock.lockWrite(self);
    } else {
      lock.lockRead(self);
    }
  } else {
    // Works on a copy of the hook, and asks it before the lock is touched. Blocking guards do not
    // consult it.
    const RefuseHook hook = refuseHook().get();
    if (hook && hook(*context_)) return;
    if (!(write_ ? lock.tryLockWrite(self) : lock.tryLockRead(self))) return;
  }
  held_ = true;
  noteHeld(context_.get());
}

void AllocMain::release() {
  if (!held_) return;
  held_ = false;
  if (!context_) return;
  const DWORD self = yvplatform::GetCurrentThreadId();
  // The form must match the one acquire used, as reads and writes are counted apart. context_ is
  // kept, so ReleaseAllocMain can acquire again.
  if (write_) {
    context_->modelLock().unlockWrite(self);
  } else {
    context_->modelLock().unlockRead(self);
  }
  noteReleased(context_.get(), self);
}

void AllocMain::setRefuseHook(RefuseHook hook) { refuseHook().set(std::move(hook)); }

bool AllocMain::isHeldByCallingThread(const ModelContext& context) {
  ModelContext::ModelLock::Holds h = context.modelLock().holdsOf(yvplatform::GetCurrentThreadId());
  return h.reads > 0 || h.writes > 0;
}

// ---- ReleaseAllocMain ----

ReleaseAllocMain::ReleaseAllocMain(AllocMain& guard) : guard_(guard), released_(guard.isLocked()) {
  if (released_) guard_.release();
}

ReleaseAllocMain::~ReleaseAllocMain() {
  if (!released_) return;
  // Taken back the way it was held, waiting for it also when it was tried for.
  const AllocMain::Wait wait = guard_.wait_;
  // With Block in place, acquire neither gives up nor asks the refuse hook; the guard's own
  // setting is put back afterwards.
  guard_.wait_ = AllocMain::Wait::Block;
  guard_.acquire();
  guard_.wait_ = wait;
}

// ---- AllocMainAll ----

AllocMainAll::~AllocMainAll() { releaseLocks(); }

void AllocMainAll::acquireLocks() {
  // A repeated call while locks are held does nothing, so one releaseLocks undoes any number of
  // calls.
  if (!held_.empty()) return;
  std::vector<SmartPtr<ModelContext>> all = Models::instance()->contexts();
  // One common order keeps two threads that lock everything from each holding a context the other
  // waits for.
  std::sort(all.begin(), all.end(), SmartPtrAddressLess{});
  const DWORD self = yvplatform::GetCurrentThreadId();
  for (auto& context : all) {
    context->modelLock().lockWrite(self);
    noteHeld(context.get());
    held_.push_back(std::move(context));
  }
}

void AllocMainAll::releaseLocks() {
  const DWORD self = yvplatform::GetCurrentThreadId();
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    (*it)->modelLock().unlockWrite(self);
    // held_ still owns the context here; the references go in the clear() after the loop.
    noteReleased(it->get(), self);
  }
  held_.clear();
}

// ---- SyncAll ----

SyncAll::SyncAll(bool, const SmartPtr<ModelContext>&) {
  const DWORD self = yvplatform::GetCurrentThreadId();
  std::vector<SmartPtr<ModelContext>> held;
  for (const auto& [ptr, context] : t_held) held.push_back(context);
  for (auto& context : held) {
    ModelContext::ModelLock::Holds h = context->modelLock().giveUp(self);
    // t_held keeps its entries during the hand-off, so a nested SyncAll meets contexts with no
    // holds left and must not record them.
    if (h.reads > 0 || h.writes > 0) given_.push_back({std::move(context), h});
  }
}

SyncAll::~SyncAll() {
  const DWORD self = yvplatform::GetCurrentThreadId();
  std::sort(given_.begin(), given_.end(),
            [](const Given& a, const Given& b) { return std::less<const void*>{}(a.context.get(), b.context.get()); });
  for (auto& g : given_) {
    g.context->modelLock().restore(self, g.holds);
    // A guard taken and released during the hand-off removes the entry, so it is noted again here.
    noteHeld(g.context.get());
  }
}

}  // namespace uZv7m5p1i3199t0
