#pragma once
// A gate for calls into code whose owner may go away: an app's code, a listener set, a
// viewer's input handlers. Callers pass through the gate for the length of a call; the
// owner closes it (no new calls) and drains it (waits for the calls in progress) before it
// frees what those calls use.
//
// A call in progress on the draining thread itself is not waited for: a listener that
// removes itself, or closes its own gate, would otherwise wait for itself for ever. A pass
// taken for work that runs elsewhere (a queued work item) belongs to no thread and is
// always waited for.
//
// Usage:
//   CallGate::Pass pass = gate.enter();
//   if (!pass) return;          // closed: the owner is going away
//   callIntoTheApp();           // the pass leaves the gate at the end of its scope
//   ...
//   gate.close();
//   if (!gate.drain(5000)) log("calls still in progress");
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"

namespace yvplatform {

class PLATFORM_API CallGate {
 public:
  // One call through the gate for the pass's lifetime. An empty pass (false) means the gate
  // was closed and the call must not be made. Movable, also to another thread; a pass keeps
  // the thread it was entered for, so one that is to leave elsewhere comes from
  // enterDetached() (drain() on the entering thread would not wait for it otherwise).
  class PLATFORM_API Pass {
   public:
    Pass() noexcept = default;
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), thread_(other.thread_) {}
    Pass& operator=(Pass&& other) noexcept;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass() { leave(); }

    explicit operator bool() const noexcept { return gate_ != nullptr; }
    // Leaves the gate before the end of the scope; a second call does nothing.
    void leave() noexcept;

   private:
    friend class CallGate;
    Pass(CallGate* gate, DWORD thread) noexcept : gate_(gate), thread_(thread) {}
    // Counts the pass for another thread (0: detached).
    void rebind(DWORD thread) noexcept;
    CallGate* gate_ = nullptr;
    DWORD thread_ = 0;
  };

  // While it lives, a detached pass counts as a call of the calling thread: its work item
  // runs here, so that a drain on this thread (a listener deactivating its own app) does
  // not wait for it. Detached again afterwards: what the item still releases when it goes
  // may happen on any thread.
  class PLATFORM_API RunningHere {
   public:
    explicit RunningHere(Pass& pass) noexcept;
    ~RunningHere();
    RunningHere(const RunningHere&) = delete;
    RunningHere& operator=(const RunningHere&) = delete;

   private:
    Pass& pass_;
    DWORD before_;
  };

  // A registration of watchClose; it ends with the object. False when the gate was closed
  // already (nothing was registered then).
  class PLATFORM_API Watch {
   public:
    Watch() noexcept = default;
    Watch(Watch&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), id_(other.id_) {}
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { end(); }
    explicit operator bool() const noexcept { return gate_ != nullptr; }

   private:
    friend class CallGate;
    Watch(CallGate* gate, std::uint64_t id) noexcept : gate_(gate), id_(id) {}
    void end() noexcept;
    CallGate* gate_ = nullptr;
    std::uint64_t id_ = 0;
  };

  CallGate() = default;
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;
  // The owner drains the gate before it goes; a pass must not outlive its gate.
  ~CallGate() = default;

  // A pass for a call on the calling thread; empty while the gate is closed.
  [[nodiscard]] Pass enter();
  // A pass for work that will run on another thread (a queued work item); empty while the
  // gate is closed. drain() waits for it on every thread.
  [[nodiscard]] Pass enterDetached();

  // No new passes until reopened; the calls in progress go on.
  void close();
  void reopen();
  bool isClosed() const;

  // Waits until no call is in progress but those of the calling thread. True when that
  // holds; false when the time ran out first (the calls then are still in progress).
  bool drain(DWORD milliseconds) const;
  // Calls in progress, on every thread.
  int inProgress() const;
  // Threads waiting in drain() of any gate right now: a test waits for a thread to be held
  // up there rather than sleeping and hoping it got there.
  static int drainsWaiting() noexcept;

  // Runs action once no call is in the gate: at once on the calling thread when none is,
  // else right after the last pass has left, on the thread where it leaves. Nothing of the
  // gate is locked while it runs; it must not throw.
  void whenEmpty(std::function<void()> action);

  // Calls wake (on the closing thread, without a lock of the gate held) when the gate is
  // closed, as long as the returned watch lives; wake may run after the watch ended, so
  // it must hold what it uses. An empty watch when the gate is closed already.
  [[nodiscard]] Watch watchClose(std::function<void()> wake);
  // Watches registered now.
  int watching() const;

 private:
  Pass admit(DWORD thread);
  void release(DWORD thread) noexcept;
  void rebind(DWORD from, DWORD to) noexcept;
  void unwatch(std::uint64_t id) noexcept;

  mutable std::mutex lock_;
  mutable std::condition_variable left_;
  // One entry per call in progress: the thread it runs on, 0 for a detached pass.
  std::vector<DWORD> calls_;
  bool closed_ = false;
  // What runs once calls_ is empty (whenEmpty).
  std::vector<std::function<void()>> whenEmpty_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> watches_;
  std::uint64_t nextWatch_ = 1;
};

}  // namespace yvplatform
