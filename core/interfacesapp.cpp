#include "core/interfacesapp.h"

#include "core/module_globals.h"
#include "platform/sync.h"
#include "uzbase/mainthreadid.h"
#include "uzbase/uztime.h"
#include "uzlib/models.h"

namespace uZv7m5p1i3199t0 {

namespace {
constexpr double DeinitTimeoutSeconds = 5.0;
constexpr DWORD DeinitPollMilliseconds = 10;
}  // namespace

ProgressBarGlobalBlock::ProgressBarGlobalBlock() : bar_(ProgressBar::ProgressBarControl::theBar()) {
  if (bar_) bar_->enterGlobalBlock();
}

ProgressBarGlobalBlock::~ProgressBarGlobalBlock() {
  // A controller that is no longer current may be gone: leave it alone.
  if (bar_ && bar_ == ProgressBar::ProgressBarControl::theBar()) bar_->leaveGlobalBlock();
}

MainThreadInitializationFunctor::MainThreadInitializationFunctor(AppInterface* app) : GenericFunctor(false), app_(app) {}

void MainThreadInitializationFunctor::call() { app_->initTimers(); }

MainThreadDeinitializationFunctor::MainThreadDeinitializationFunctor(AppInterface* app)
    : GenericFunctor(false), app_(app) {}

void MainThreadDeinitializationFunctor::call() {
  app_->onInformExit();
  app_->cleanUp();
  done_.store(true, std::memory_order_release);
}

CDorvu_InterfacesApp::CDorvu_InterfacesApp(AFX_EXTENSION_MODULE& state)
    : CDynLinkLibrary(state, FALSE), AppInterface(CreateNew, nullptr) {
  setAppType(AppTypeInterfaces);
  // Pinned: references that the framework or the work items hold never delete it.
  BaseNode::addReference(appInterface());
}

CDorvu_InterfacesApp::~CDorvu_InterfacesApp() {
  if (timerFunctor_) {
    if (mainLoopThread_) mainLoopThread_->cancelFunctor(timerFunctor_.get());
    timerFunctor_.reset();
  }
  mainLoopThread_.reset();
  autoSaveBlock_.reset();
  dialogBlock_.reset();
  progressBarBlock_.reset();
  BaseNode::unpinReference(appInterface());
}

void CDorvu_InterfacesApp::onInit() {
  AppInterface::init(CreateNew, nullptr);

  // Inside the host its own application object is registered: stay passive.
  AppInterface* mainApp = theMainApp();
  if (mainApp != nullptr && mainApp->getAppType() != AppTypeNone) return;

  theModels()->addApp(appInterface(), false);

  mainLoopThread_ = theModels()->inqMainThreadAlternative();
  if (mainLoopThread_) {
    MainThreadIdContainer::mainThreadID.store(mainLoopThread_->getThreadID());
    SmartPtr<GenericFunctor> timers(new MainThreadInitializationFunctor(appInterface()));
    if (mainLoopThread_->addFunctor(timers)) timerFunctor_ = timers;
  }

  // Each new holder exists before the one it replaces is destroyed.
  progressBarBlock_ = std::make_unique<ProgressBarGlobalBlock>();
  dialogBlock_ = std::make_unique<DlgBaseBlock>();
  autoSaveBlock_ = std::make_unique<AutoSaveBlocker>();
}

void CDorvu_InterfacesApp::onExit() {
  AppInterface* mainApp = theMainApp();
  if (mainApp == nullptr || mainApp->getAppType() == AppTypeHost) return;

  SmartPtr<MainThreadDeinitializationFunctor> deinit(new MainThreadDeinitializationFunctor(appInterface()));
  if (mainLoopThread_ && mainLoopThread_->isThreadAlive() &&
      mainLoopThread_->addFunctor(SmartPtr<GenericFunctor>(deinit.get()))) {
    Time start;
    start.setToCurrentTime();
    while (!deinit->isDone() && !start.isTimeOut(DeinitTimeoutSeconds)) yvplatform::Sleep(DeinitPollMilliseconds);
    // The work item runs code of this library, which is being unloaded: take it back from
    // the thread. Not started yet, it is dropped; running, it is waited for. Either way
    // the thread holds no reference to it afterwards.
    mainLoopThread_->cancelFunctor(deinit.get());
  } else {
    AppInterface::onInformExit();
    AppInterface::cleanUp();
  }

  theModels()->rmApp(appInterface());
}

}  // namespace uZv7m5p1i3199t0
