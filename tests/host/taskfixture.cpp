/*
 * Adds a main window to the host and runs a plug-in library inside it. Work that belongs to the UI
 * thread goes through onUi, which blocks until it has run, so the work may use the caller's
 * locals. TearDown stops the app first, then destroys the window on the UI thread, and only then
 * lets the base class stop that thread.
 */
#include "taskfixture.h"

namespace hosttest {

void TaskHostTest::SetUp() {
  HostTest::SetUp();
  permissions_ = SmartPtr<uZ::RestrictionManager>(new uZ::RestrictionManager);
  hostApp_->setRestrictionManager(permissions_);
  models_->setUsageSink([this](const std::string& message, const std::map<std::string, std::string>& fields) {
    std::lock_guard<std::mutex> l(usageLock_);
    usage_.push_back({message, fields});
  });
  onUi([this] {
    frame_ = std::make_unique<uZ::MainFrame>();
    ASSERT_TRUE(frame_->CreateMainWindow());
    uZ::setSafeMainWnd(frame_.get());
    winApp_.m_nThreadID = self();
    winApp_.m_pMainWnd = frame_.get();
    AfxSetThread(&winApp_);
  });
  AfxGetAppModuleState()->m_pCurrentWinApp = &winApp_;
}

void TaskHostTest::TearDown() {
  stopApp();
  onUi([this] {
    if (impl_) impl_->deinit();  // toolbar windows go on the thread that owns them
    AfxSetThread(nullptr);
    uZ::setSafeMainWnd(nullptr);
    frame_.reset();
  });
  AfxGetAppModuleState()->m_pCurrentWinApp = nullptr;
  models_->setUsageSink(nullptr);
  hostApp_->setRestrictionManager(nullptr);
  permissions_.reset();
  HostTest::TearDown();
}

// A functor that throws or is not run makes the call return false, which fails the test.
void TaskHostTest::onUi(const std::function<void()>& work) {
  SmartPtr<uZ::GenericFunctor> functor(uZ::FunctionPtrFunctor::create(work));
  ASSERT_TRUE(hostApp_->getDelayedOperations()->delayOperation(functor, true, nullptr));
}

bool TaskHostTest::startApp() {
  std::string error;
  app_ = yvplatform::loadLibrary(yvtest::binDir() + "/libtaskapp.so", &error);
  EXPECT_NE(app_, nullptr) << error;
  if (!app_) return false;
  auto* startup = appFunction<int(SmartPtr<YVAppHost>&, HINSTANCE)>("yvAppStartup");
  if (!startup || !appFunction<void()>("yvAppShutdown")) return false;
  int result = -1;
  // result stays -1 if the start-up never ran, so that also counts as failure.
  onUi([&] { result = startup(host_, app_); });
  appModule_ = appFunction<const Module*()>("taskAppModule")();
  return result == 0;
}

// Does nothing without a loaded app, so a test may call it before TearDown does.
void TaskHostTest::stopApp() {
  if (!app_) return;
  // Not sent through onUi: the shutdown joins the app's worker, whose registration may itself be
  // waiting for the UI thread.
  appFunction<void()>("yvAppShutdown")();
  onUi([this] { impl_->deinit(); });
  EXPECT_TRUE(impl_->waitForEventsInFlight(5000));
  // deinit let go of every task object of the app.
  EXPECT_EQ(appFunction<int()>("taskAppLiveTasks")(), 0);
  // Must follow the release of the tasks, whose destructors are code in this library.
  yvplatform::freeLibrary(app_);
  app_ = nullptr;
  appModule_ = nullptr;
  // The app's code is really gone: nothing of the host keeps it mapped.
  EXPECT_FALSE(yvplatform::isLibraryLoaded(yvtest::binDir() + "/libtaskapp.so"));
}

std::vector<UsageRecord> TaskHostTest::usage() {
  std::lock_guard<std::mutex> l(usageLock_);
  return usage_;
}

void TaskHostTest::drainUi() {
  // Twice: a posted command's dispatch item may be queued behind the first round.
  onUi([] {});
  onUi([] {});
}

}  // namespace hosttest
