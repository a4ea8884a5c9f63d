// The interfaces library loaded and unloaded for real, the way a host does it. This
// program does not link the library: it only talks to the framework the library uses.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "testsupport.h"
#include "uzbase/mainthreadid.h"
#include "uzbase/uztime.h"
#include "uzlib/appinterface.h"
#include "uzlib/autosave.h"
#include "uzlib/dlgbase.h"
#include "uzlib/functor.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/models.h"
#include "uzlib/progressbar.h"
#include "yvbase/module.h"

namespace {

using uZ::AppInterface;
using uZ::MainLoopThread;
using uZ::Models;
using uZ::SmartPtr;
using Op = AppInterface::LifecycleOp;
using yvtest::waitFor;

constexpr int NoHost = -1;

std::string libraryPath() { return yvtest::binDir() + "/libyvinterfaces.so"; }

int progressBlocks() {
  auto* bar = uZ::ProgressBar::ProgressBarControl::theBar();
  return bar ? bar->globalBlockCount() : 0;
}

// The library's own application object: the first one initialised with type 6.
const AppInterface* moduleApp(std::size_t nth = 0) {
  for (const auto& e : AppInterface::lifecycleEvents())
    if (e.op == Op::Init && e.appType == AppInterface::AppTypeInterfaces && nth-- == 0) return e.app;
  return nullptr;
}

std::vector<AppInterface::LifecycleEvent> eventsOf(const AppInterface* app) {
  std::vector<AppInterface::LifecycleEvent> out;
  for (const auto& e : AppInterface::lifecycleEvents())
    if (e.app == app) out.push_back(e);
  return out;
}

// Thread of the first event `op` of `app`, or 0.
DWORD threadOf(const AppInterface* app, Op op) {
  for (const auto& e : eventsOf(app))
    if (e.op == op) return e.threadId;
  return 0;
}

struct Flag final : uZ::GenericFunctor {
  explicit Flag(std::atomic<bool>* ran) : ran_(ran) {}
  void call() override { ran_->store(true); }
  std::atomic<bool>* ran_;
};

class ModuleLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    models_ = Models::instance();
    ASSERT_TRUE(models_->registeredApps().empty());
    ASSERT_FALSE(yvplatform::isLibraryLoaded(libraryPath()));
    uZ::MainThreadIdContainer::mainThreadID.store(0);
    AppInterface::clearLifecycleEvents();
    loop_ = SmartPtr<MainLoopThread>(new MainLoopThread());
    ASSERT_TRUE(loop_->start());
    models_->setMainThreadAlternative(loop_);
  }

  void TearDown() override {
    if (module_) yvplatform::freeLibrary(module_);
    AppInterface::setLifecycleHook(nullptr);
    uZ::Time::setClock(nullptr);
    if (host_) models_->rmApp(host_.get());
    host_.reset();
    for (AppInterface* app : models_->registeredApps()) models_->rmApp(app);
    models_->resetMainThreadAlternative();
    loop_->stop();
  }

  void registerHost(int type) {
    if (type == NoHost) return;
    host_ = SmartPtr<AppInterface>(new AppInterface());
    host_->setAppType(type);
    models_->addApp(host_.get(), true);
  }

  HMODULE load() {
    std::string error;
    module_ = yvplatform::loadLibrary(libraryPath(), &error);
    EXPECT_NE(module_, nullptr) << error;
    return module_;
  }

  void unload() {
    ASSERT_NE(module_, nullptr);
    EXPECT_TRUE(yvplatform::freeLibrary(module_));
    module_ = nullptr;
  }

  Models* models_ = nullptr;
  SmartPtr<MainLoopThread> loop_;
  SmartPtr<AppInterface> host_;
  HMODULE module_ = nullptr;
};

// ---- The settings a host can load the library in ----

enum class Deinit { None, OnMainLoop, OnCaller };

enum class MainLoop { Offered, None, StopsBeforeUnload };

struct Setting {
  const char* name;
  int hostType;       // NoHost: stand-alone
  MainLoop mainLoop;  // what the framework offers as its main-loop thread
  bool standsAlone;   // registers, holds the blocks (and takes an offered main-loop thread)
  Deinit deinit;      // where the exit notification and clean-up run at unload
};

class ModuleSettings : public ModuleLoad, public ::testing::WithParamInterface<Setting> {};

std::uint64_t stoppedClock() { return 0; }

// Moves a second on at each reading.
std::atomic<int> g_clockReadings{0};
std::uint64_t secondPerReading() { return std::uint64_t{1'000'000} * static_cast<std::uint64_t>(++g_clockReadings); }

TEST_P(ModuleSettings, LoadAndUnload) {
  const Setting& s = GetParam();
  registerHost(s.hostType);
  if (s.mainLoop == MainLoop::None) models_->setMainThreadAlternative(nullptr);
  ASSERT_NE(load(), nullptr);

  const AppInterface* app = moduleApp();
  ASSERT_NE(app, nullptr);
  EXPECT_NE(app, host_.get());
  EXPECT_EQ(threadOf(app, Op::Init), yvplatform::GetCurrentThreadId());
  EXPECT_EQ(mfctest::liveDynLinkLibraries(), 1);

  std::vector<AppInterface*> expected;
  if (host_) expected.push_back(host_.get());
  if (s.standsAlone) expected.push_back(const_cast<AppInterface*>(app));
  EXPECT_EQ(models_->registeredApps(), expected);
  const int blocks = s.standsAlone ? 1 : 0;
  EXPECT_EQ(progressBlocks(), blocks);
  EXPECT_EQ(uZ::DlgBaseBlock::blockCount(), blocks);
  EXPECT_EQ(uZ::AutoSaveBlocker::blockCount(), blocks);
  if (s.standsAlone && s.mainLoop != MainLoop::None) {
    EXPECT_EQ(uZ::MainThreadIdContainer::mainThreadID.load(), loop_->getThreadID());
    EXPECT_TRUE(waitFor([&] { return threadOf(app, Op::InitTimers) != 0; }));
    EXPECT_EQ(threadOf(app, Op::InitTimers), loop_->getThreadID());
  } else {
    EXPECT_EQ(uZ::MainThreadIdContainer::mainThreadID.load(), 0u);
    EXPECT_EQ(loop_->queuedCount(), 0u);
    EXPECT_EQ(threadOf(app, Op::InitTimers), 0u);
  }
  if (s.mainLoop == MainLoop::StopsBeforeUnload) loop_->stop();

  // The unload waits for the de-initialisation only until it is done: with the clock
  // standing still its time-out never comes, so nothing else can end the wait.
  uZ::Time::setClock(stoppedClock);
  unload();
  uZ::Time::setClock(nullptr);

  const DWORD exitThread = threadOf(app, Op::InformExit);
  const DWORD cleanUpThread = threadOf(app, Op::CleanUp);
  switch (s.deinit) {
    case Deinit::None:
      EXPECT_EQ(exitThread, 0u);
      EXPECT_EQ(cleanUpThread, 0u);
      break;
    case Deinit::OnMainLoop:
      EXPECT_EQ(exitThread, loop_->getThreadID());
      EXPECT_EQ(cleanUpThread, loop_->getThreadID());
      break;
    case Deinit::OnCaller:
      EXPECT_EQ(exitThread, yvplatform::GetCurrentThreadId());
      EXPECT_EQ(cleanUpThread, yvplatform::GetCurrentThreadId());
      break;
  }
  std::vector<Op> ops;
  for (const auto& e : eventsOf(app)) ops.push_back(e.op);
  EXPECT_EQ(ops.back(), Op::Destroyed);
  if (s.deinit != Deinit::None) {
    // The exit notification comes before the clean-up, both before the object goes.
    auto pos = [&](Op op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_LT(pos(Op::InformExit), pos(Op::CleanUp));
  }

  EXPECT_EQ(models_->registeredApps(), std::vector<AppInterface*>(host_ ? 1 : 0, host_.get()));
  EXPECT_EQ(progressBlocks(), 0);
  EXPECT_EQ(uZ::DlgBaseBlock::blockCount(), 0);
  EXPECT_EQ(uZ::AutoSaveBlocker::blockCount(), 0);
  EXPECT_EQ(mfctest::liveDynLinkLibraries(), 0);
  EXPECT_EQ(loop_->queuedCount(), 0u);
  EXPECT_FALSE(yvplatform::isLibraryLoaded(libraryPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ModuleSettings,
    ::testing::Values(Setting{"StandAlone", NoHost, MainLoop::Offered, true, Deinit::OnMainLoop},
                      Setting{"HostType1", AppInterface::AppTypeHost, MainLoop::Offered, false, Deinit::None},
                      // A registered application of type 0 counts as none at start-up.
                      Setting{"HostType0", AppInterface::AppTypeNone, MainLoop::Offered, true, Deinit::OnMainLoop},
                      // Any other type stops start-up, but not shut-down; the library never
                      // took a main-loop thread, so the de-initialisation runs directly.
                      Setting{"HostType3", 3, MainLoop::Offered, false, Deinit::OnCaller},
                      // Without a (live) main-loop thread the de-initialisation runs directly.
                      Setting{"StandAloneNoMainLoop", NoHost, MainLoop::None, true, Deinit::OnCaller},
                      Setting{"StandAloneMainLoopStopped", NoHost, MainLoop::StopsBeforeUnload, true,
                              Deinit::OnCaller}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Unloading ----

TEST_F(ModuleLoad, GoneAfterUnloadAndStartsAgainOnReload) {
  ASSERT_NE(load(), nullptr);
  const AppInterface* first = moduleApp(0);
  unload();
  EXPECT_EQ(dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  ASSERT_NE(load(), nullptr);
  const AppInterface* second = moduleApp(1);
  ASSERT_NE(second, nullptr);  // the start-up ran again, with a new application object
  EXPECT_NE(threadOf(first, Op::Destroyed), 0u);
  EXPECT_EQ(models_->registeredApps(), std::vector<AppInterface*>{const_cast<AppInterface*>(second)});
  EXPECT_EQ(uZ::DlgBaseBlock::blockCount(), 1);
  unload();
  EXPECT_EQ(dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_TRUE(models_->registeredApps().empty());
}

// A main-loop thread that never runs the de-initialisation: the unload gives up after
// 5 s, and neither work item of the library is left behind to run its unloaded code.
TEST_F(ModuleLoad, MainLoopThatNeverRunsTheDeinitialisation) {
  loop_->setHeld(true);
  ASSERT_NE(load(), nullptr);
  const AppInterface* app = moduleApp();
  EXPECT_EQ(loop_->queuedCount(), 1u);  // the timer work item, not run

  g_clockReadings = 0;
  uZ::Time::setClock(secondPerReading);  // the 5 s are over after a few polls
  unload();
  uZ::Time::setClock(nullptr);
  EXPECT_GE(g_clockReadings.load(), 6) << "it gave up before its 5 s were over";
  EXPECT_EQ(loop_->queuedCount(), 0u);
  EXPECT_TRUE(models_->registeredApps().empty());
  EXPECT_EQ(uZ::DlgBaseBlock::blockCount(), 0);

  // The thread runs again: only our own work item is there to run.
  std::atomic<bool> ran{false};
  loop_->setHeld(false);
  ASSERT_TRUE(loop_->addFunctor(SmartPtr<uZ::GenericFunctor>(new Flag(&ran))));
  EXPECT_TRUE(waitFor([&] { return ran.load(); }));
  EXPECT_EQ(threadOf(app, Op::InitTimers), 0u);
  EXPECT_EQ(threadOf(app, Op::InformExit), 0u);
  EXPECT_NE(threadOf(app, Op::Destroyed), 0u);
}

// A de-initialisation that is still running when the wait gives up is waited for: the
// library is unmapped only after it has finished on the main-loop thread.
// Stands still until the de-initialisation runs, then moves a second per reading.
std::atomic<bool> g_deinitRunning{false};
std::atomic<std::uint64_t> g_fastClock{0};
std::uint64_t fastClock() { return g_deinitRunning.load() ? g_fastClock.fetch_add(1'000'000) : g_fastClock.load(); }

TEST_F(ModuleLoad, RunningDeinitialisationIsWaitedFor) {
  ASSERT_NE(load(), nullptr);
  const AppInterface* app = moduleApp();
  ASSERT_TRUE(waitFor([&] { return threadOf(app, Op::InitTimers) != 0; }));
  AppInterface::setLifecycleHook([](Op op, const AppInterface&) {
    if (op != Op::InformExit) return;
    g_deinitRunning.store(true);
    yvplatform::Sleep(300);
  });
  uZ::Time::setClock(fastClock);  // the 5 s are over after a few polls

  unload();
  EXPECT_EQ(threadOf(app, Op::InformExit), loop_->getThreadID());
  EXPECT_EQ(threadOf(app, Op::CleanUp), loop_->getThreadID());
  EXPECT_EQ(loop_->queuedCount(), 0u);
  EXPECT_FALSE(yvplatform::isLibraryLoaded(libraryPath()));
}

// The controller that was current at start-up is left only while it is still current.
TEST_F(ModuleLoad, ProgressBarBlockLeavesOnlyTheCurrentController) {
  uZ::ProgressBar::ProgressBarControl mine;
  auto* framework = uZ::ProgressBar::ProgressBarControl::setTheBar(&mine);
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(mine.globalBlockCount(), 1);
  uZ::ProgressBar::ProgressBarControl other;
  uZ::ProgressBar::ProgressBarControl::setTheBar(&other);
  unload();
  EXPECT_EQ(mine.globalBlockCount(), 1);
  EXPECT_EQ(other.globalBlockCount(), 0);
  uZ::ProgressBar::ProgressBarControl::setTheBar(framework);
}

// ---- Refused attach ----

enum class Refusal { ExtensionModule, ModuleInit };

class RefusedAttach : public ModuleLoad, public ::testing::WithParamInterface<Refusal> {
 protected:
  static void inject(Refusal r) {
    if (r == Refusal::ExtensionModule) {
      mfctest::failNextInitExtensionModule(true);
    } else {
      YV_1_1::Module::failNextInit(true);
    }
  }
};

// Through the loader: the library is refused, closed again, and its detach completed.
TEST_P(RefusedAttach, ByTheLoader) {
  inject(GetParam());
  std::string error;
  EXPECT_EQ(yvplatform::loadLibrary(libraryPath(), &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(yvplatform::isLibraryLoaded(libraryPath()));
  EXPECT_TRUE(models_->registeredApps().empty());
  EXPECT_EQ(mfctest::liveDynLinkLibraries(), 0);
  EXPECT_EQ(uZ::DlgBaseBlock::blockCount(), 0);
  const AppInterface* app = nullptr;
  for (const auto& e : AppInterface::lifecycleEvents()) app = e.app;
  if (GetParam() == Refusal::ModuleInit) {
    // The object existed, onInit never ran; detach deleted it.
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(eventsOf(app).size(), 1u);
    EXPECT_EQ(eventsOf(app).front().op, Op::Destroyed);
  } else {
    EXPECT_EQ(app, nullptr);
  }
  // A refusal does not stick: the next load attaches.
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(models_->registeredApps().size(), 1u);
}

// Calling the entry point directly: detach, a refused attach, detach again, then the
// loader's own detach at unloading.
TEST_P(RefusedAttach, ThroughTheEntryPoint) {
  ASSERT_NE(load(), nullptr);
  using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);
  auto entry = reinterpret_cast<EntryPoint>(yvplatform::getProcAddress(module_, "DllMain"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry(module_, DLL_PROCESS_DETACH, nullptr));
  EXPECT_TRUE(models_->registeredApps().empty());

  inject(GetParam());
  EXPECT_FALSE(entry(module_, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(models_->registeredApps().empty());
  EXPECT_TRUE(entry(module_, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(mfctest::liveDynLinkLibraries(), 0);
  EXPECT_TRUE(entry(module_, DLL_THREAD_ATTACH, nullptr));  // other reasons do nothing

  unload();
  EXPECT_FALSE(yvplatform::isLibraryLoaded(libraryPath()));
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedAttach, ::testing::Values(Refusal::ExtensionModule, Refusal::ModuleInit),
                         [](const auto& info) {
                           return std::string(info.param == Refusal::ExtensionModule ? "ExtensionModule" : "ModuleInit");
                         });

}  // namespace
