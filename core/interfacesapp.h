#pragma once
// The library's application object and the two work items it puts on the framework's
// main-loop thread when it runs without a host application.
#include <atomic>
#include <memory>

#include "platform/mfc.h"
#include "uzlib/appinterface.h"
#include "uzlib/autosave.h"
#include "uzlib/dlgbase.h"
#include "uzlib/functor.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/progressbar.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// Holds a global block on the progress-bar controller that was current when it was made.
class ProgressBarGlobalBlock {
 public:
  ProgressBarGlobalBlock();
  ProgressBarGlobalBlock(const ProgressBarGlobalBlock&) = delete;
  ProgressBarGlobalBlock& operator=(const ProgressBarGlobalBlock&) = delete;
  // Leaves the block only while that controller is still the current one.
  ~ProgressBarGlobalBlock();

 private:
  ProgressBar::ProgressBarControl* bar_;
};

// Starts the application's timers on the thread that runs it.
class MainThreadInitializationFunctor final : public GenericFunctor {
 public:
  explicit MainThreadInitializationFunctor(AppInterface* app);
  void call() override;

 private:
  SmartPtr<AppInterface> app_;
};

// Runs the exit notification and the clean-up, then reports done.
class MainThreadDeinitializationFunctor final : public GenericFunctor {
 public:
  explicit MainThreadDeinitializationFunctor(AppInterface* app);
  void call() override;
  bool isDone() const noexcept { return done_.load(std::memory_order_acquire); }

 private:
  SmartPtr<AppInterface> app_;
  std::atomic<bool> done_{false};
};

// One per process, from process attach to process detach. Inside the host it stays
// passive; without a host application it registers itself, takes the main-loop thread as
// the UI thread and blocks progress bars, dialogs and auto-save while it lives.
class CDorvu_InterfacesApp : public CDynLinkLibrary, public AppInterface {
 public:
  explicit CDorvu_InterfacesApp(AFX_EXTENSION_MODULE& state);
  ~CDorvu_InterfacesApp() override;

  virtual void onInit();
  virtual void onExit();

  // Registered as the framework's application (without a host), it withholds guarded texts.
  int stringAttrGuardLevel() const override { return 2; }

  AppInterface* appInterface() noexcept { return this; }

 private:
  std::unique_ptr<ProgressBarGlobalBlock> progressBarBlock_;
  std::unique_ptr<DlgBaseBlock> dialogBlock_;
  std::unique_ptr<AutoSaveBlocker> autoSaveBlock_;
  SmartPtr<MainLoopThread> mainLoopThread_;
  // The timer work item handed to the main-loop thread; taken back before this object
  // and its code go away.
  SmartPtr<GenericFunctor> timerFunctor_;
};

}  // namespace uZv7m5p1i3199t0
