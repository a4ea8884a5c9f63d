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
    CallGate* gate_ = nullptr;
    DWORD thread_ = 0;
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

 private:
  Pass admit(DWORD thread);
  void release(DWORD thread) noexcept;

  mutable std::mutex lock_;
  mutable std::condition_variable left_;
  // One entry per call in progress: the thread it runs on, 0 for a detached pass.
  std::vector<DWORD> calls_;
  bool closed_ = false;
};

}  // namespace yvplatform
