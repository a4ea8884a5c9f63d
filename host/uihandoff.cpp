#include "uihandoff.h"

#include <condition_variable>
#include <mutex>

#include "core/module_globals.h"
#include "eventhandoff.h"
#include "platform/mfc.h"
#include "platform/sync.h"
#include "uzbase/mainthreadid.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/functor.h"
#include "uzlib/models.h"

namespace YV_1_1 {
namespace {

// Where a hand-off stands, shared by the waiting caller, the queued item and the gate's
// close watch.
struct HandOffState {
  enum class Step { Queued, Running, Ran, Abandoned };
  std::mutex lock;
  std::condition_variable changed;
  Step step = Step::Queued;
  bool released = false;  // the queue let go of the item (run or not)
  bool closed = false;    // the app's gate closed meanwhile
};

// Carries the re-call to the UI thread. It runs it unless the caller has given up, and
// tells the caller when the queue lets go of it, so that the caller wakes only after the UI
// thread is done with it, also when the thread drops it unrun.
class HandOffFunctor final : public uZ::GenericFunctor {
 public:
  HandOffFunctor(std::function<void()> recall, std::shared_ptr<HandOffState> state)
      : GenericFunctor(/*urgent=*/false), recall_(std::move(recall)), state_(std::move(state)) {}
  ~HandOffFunctor() override {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->released = true;
    state_->changed.notify_all();
  }
  void call() override {
    {
      std::lock_guard<std::mutex> lock(state_->lock);
      if (state_->step == HandOffState::Step::Abandoned) return;  // the caller's frame is gone
      state_->step = HandOffState::Step::Running;
    }
    recall_();
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->step = HandOffState::Step::Ran;
  }

 private:
  std::function<void()> recall_;
  std::shared_ptr<HandOffState> state_;
};

// Waits until the queue has let go of the item, or until the gate closed while the item
// had not started; then the item is abandoned and never runs. True when it ran.
bool awaitHandOff(HandOffState& state) {
  std::unique_lock<std::mutex> lock(state.lock);
  state.changed.wait(lock,
                     [&] { return state.released || (state.closed && state.step == HandOffState::Step::Queued); });
  if (!state.released) {
    state.step = HandOffState::Step::Abandoned;
    return false;
  }
  return state.step == HandOffState::Step::Ran;
}

}  // namespace

bool isUiThread() {
  DWORD ui = uZ::MainThreadIdContainer::mainThreadID.load();
  if (ui == 0) {
    if (const AFX_MODULE_STATE* state = AfxGetModuleState(); state && state->m_pCurrentWinApp) {
      ui = state->m_pCurrentWinApp->m_nThreadID;
      if (ui != 0) uZ::MainThreadIdContainer::mainThreadID.store(ui);
    }
  }
  return ui != 0 && ui == yvplatform::GetCurrentThreadId();
}

bool handOffToUiThread(const std::function<void()>& recall, int line,
                       const std::shared_ptr<yvplatform::CallGate>& gate) {
  SmartPtr<uZ::ModelContext> context = theModels()->context(uZ::Models::CurrentContext);
  uZ::SyncAll sync(/*flag=*/false, context);
  uZ::AppInterface* app = theMainApp();
  SmartPtr<uZ::DelayedAppInterfaceOperations> queue = app ? app->getDelayedOperations() : nullptr;
  if (!queue) return false;

  auto state = std::make_shared<HandOffState>();
  yvplatform::CallGate::Watch watch;
  if (gate) {
    watch = gate->watchClose([state] {
      std::lock_guard<std::mutex> lock(state->lock);
      state->closed = true;
      state->changed.notify_all();
    });
    if (!watch) return false;  // the app is going away: refused at once
  }
  const void* item = nullptr;
  bool queued = false;
  {
    SmartPtr<uZ::GenericFunctor> functor(new HandOffFunctor(recall, state));
    item = functor.get();
    // Not the queue's own wait: that one could not give up. Asked from the UI thread
    // itself, the queue runs the item inline.
    queued = queue->delayOperation(functor, /*wait=*/false, context);
  }  // only the queue holds the item now
  if (!queued) return false;
  logFunctorHandOff(L"Adding Functor %x to UI queue.", item, "yvapphostimpl", line);
  return awaitHandOff(*state);
}

}  // namespace YV_1_1
