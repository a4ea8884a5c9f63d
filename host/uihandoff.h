#pragma once
// Work that only the host's UI thread may do: the UI-thread test and the hand-off of a
// call to the host application's UI queue.
#include <functional>
#include <memory>
#include <utility>

#include "platform/callgate.h"
#include "platform/export.h"

namespace YV_1_1 {

// The lines that the UI hand-off's log line names for its users.
inline constexpr int RegisterTaskHandOffLine = 299;
inline constexpr int RegisterToolbarHandOffLine = 257;
inline constexpr int GetIconForTaskHandOffLine = 985;

// True on the host's UI thread. While the UI thread's id is unknown (0) it is taken from
// the MFC application object of the current module state, when there is one; an unknown
// id matches no thread.
YV_TEST_API bool isUiThread();

// Runs `recall` on the UI thread through the host application's UI queue and waits until
// it ran and the UI thread let go of it. The calling thread's model locks are given up
// meanwhile (SyncAll), so the UI thread may lock the model. Logs "Adding Functor %x to UI
// queue." with the line. False, with nothing run and nothing logged, without a host
// application or UI queue, or when `gate` (the calling app's gate; null: none) is closed.
// When the gate closes while the call still waits in the queue, the wait gives up (false)
// and the call never runs: the UI thread may itself be waiting for the calling thread (an
// app that joins its worker in yvAppShutdown while the host deactivates it).
YV_TEST_API bool handOffToUiThread(const std::function<void()>& recall, int line,
                                   const std::shared_ptr<yvplatform::CallGate>& gate = nullptr);

// The frame of an operation that must run on the UI thread: on the UI thread it runs the
// direct path at once; elsewhere the direct path goes to the UI queue and the caller gets
// what it returned, or `failure` when it could not be handed off or gave up. The re-call
// runs the direct path itself, so it never hands off again (also when the UI thread's id
// is unknown and the UI thread fails the test).
template <class R, class Direct>
R callOnUiThread(int line, R failure, Direct&& direct, const std::shared_ptr<yvplatform::CallGate>& gate = nullptr) {
  if (isUiThread()) return direct();
  R result = std::move(failure);
  handOffToUiThread([&] { result = direct(); }, line, gate);
  return result;
}

}  // namespace YV_1_1
