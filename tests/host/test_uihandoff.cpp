// The hand-off of calls to the UI thread, through a test-only operation built the way the
// host's UI-thread operations are.
#include <gtest/gtest.h>

#include <regex>

#include "host/uihandoff.h"
#include "hostfixture.h"
#include "platform/mfc.h"

namespace hosttest {
namespace {

constexpr int Line = RegisterTaskHandOffLine;  // as the first real user will

// The host's UI queue, recording what it is given.
class RecordingQueue final : public uZ::DelayedAppInterfaceOperations {
 public:
  using DelayedAppInterfaceOperations::DelayedAppInterfaceOperations;
  bool delayOperation(const SmartPtr<uZ::GenericFunctor>& f, bool wait, const SmartPtr<ModelContext>& c) override {
    {
      std::lock_guard<std::mutex> l(lock);
      given.push_back(f.get());
      waited = waited && wait;
    }
    return DelayedAppInterfaceOperations::delayOperation(f, wait, c);
  }
  std::vector<const void*> taken() {
    std::lock_guard<std::mutex> l(lock);
    return std::exchange(given, {});
  }
  std::mutex lock;
  std::vector<const void*> given;
  bool waited = true;
};

class UiHandOff : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    queue_ = SmartPtr<RecordingQueue>(new RecordingQueue(ui_));
    hostApp_->setDelayedOperations(SmartPtr<uZ::DelayedAppInterfaceOperations>(queue_.get()));
  }
  void TearDown() override {
    AfxGetAppModuleState()->m_pCurrentWinApp = nullptr;
    HostTest::TearDown();
  }

  // A UI-thread operation: its direct path locks the model for writing, notes where it
  // ran and answers twice its argument.
  int operation(int x) {
    return callOnUiThread(Line, -1, [&] {
      uZ::AllocMain lock(true, context_);
      ++directRuns_;
      directThread_ = self();
      return 2 * x;
    });
  }

  SmartPtr<RecordingQueue> queue_;
  SmartPtr<ModelContext> context_;
  std::atomic<int> directRuns_{0};
  std::atomic<DWORD> directThread_{0};
};

// Several workers at once, each holding the model lock for reading: every call runs on the
// UI thread, which takes the lock for writing meanwhile, and each worker holds its lock
// again afterwards.
TEST_F(UiHandOff, WorkersAtOnceAlsoWhileHoldingAModelLock) {
  context_ = newContext(ModelContext::StateOpen, false);
  constexpr int Workers = 8;
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < Workers; ++i) {
    workers.emplace_back([&, i] {
      uZ::AllocMain held(false, context_, uZ::AllocMain::Wait::Block);
      if (!held.isLocked()) ++wrong;
      if (operation(i) != 2 * i) ++wrong;
      if (!uZ::AllocMain::isHeldByCallingThread(*context_)) ++wrong;
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(directRuns_.load(), Workers);
  EXPECT_EQ(directThread_.load(), ui_->getThreadID());

  const auto given = queue_->taken();
  EXPECT_EQ(given.size(), static_cast<std::size_t>(Workers));
  EXPECT_FALSE(queue_->waited);  // the hand-off waits itself, so that it can give up
  const auto lines = logLines("Adding Functor ");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(Workers));
  for (const auto& line : lines) {
    const std::string text = line.text.stringUTF8();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex("Adding Functor ([0-9a-f]+) to UI queue\\."))) << text;
    // The line names a work item that went to the queue.
    EXPECT_TRUE(std::any_of(given.begin(), given.end(), [&](const void* f) { return hex32(f) == m[1].str(); }));
    EXPECT_EQ(line.level, 8);
    EXPECT_EQ(line.sourceFile, "yvapphostimpl");
    EXPECT_EQ(line.line, Line);
    EXPECT_EQ(line.function, "");
  }
}

TEST_F(UiHandOff, OneCallBindsItsWorkItem) {
  EXPECT_EQ(operation(21), 42);
  const auto given = queue_->taken();
  ASSERT_EQ(given.size(), 1u);
  const auto lines = logLines("Adding Functor ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.stringUTF8(), "Adding Functor " + hex32(given[0]) + " to UI queue.");
}

TEST_F(UiHandOff, OnTheUiThreadItRunsDirectlyAndLogsNothing) {
  std::atomic<int> result{0};
  ASSERT_TRUE(ui_->addFunctor(SmartPtr<uZ::GenericFunctor>(uZ::FunctionPtrFunctor::create([&] { result = operation(5); }))));
  ASSERT_TRUE(waitFor([&] { return result.load() != 0; }));
  EXPECT_EQ(result.load(), 10);
  EXPECT_TRUE(queue_->taken().empty());
  EXPECT_TRUE(logLines("").empty());
}

TEST_F(UiHandOff, WithoutHostApplicationOrQueueItFails) {
  hostApp_->setDelayedOperations(nullptr);
  EXPECT_EQ(operation(1), -1);
  models_->rmApp(hostApp_.get());
  EXPECT_EQ(operation(1), -1);
  models_->addApp(hostApp_.get(), true);
  EXPECT_EQ(directRuns_.load(), 0);
  EXPECT_TRUE(logLines("").empty());
}

// With the UI thread's id unknown every call takes the hand-off, the UI thread's own too;
// the re-call runs the direct path and never hands off again.
TEST_F(UiHandOff, UnknownUiThreadIdHandsOffOnceAndDoesNotWaitOnItself) {
  uZ::MainThreadIdContainer::mainThreadID.store(0);
  std::atomic<int> fromUi{0};
  ASSERT_TRUE(ui_->addFunctor(SmartPtr<uZ::GenericFunctor>(uZ::FunctionPtrFunctor::create([&] { fromUi = operation(3); }))));
  ASSERT_TRUE(waitFor([&] { return fromUi.load() != 0; }));
  EXPECT_EQ(fromUi.load(), 6);
  EXPECT_EQ(operation(4), 8);  // from this thread
  EXPECT_EQ(directRuns_.load(), 2);
  EXPECT_EQ(queue_->taken().size(), 2u);
  EXPECT_EQ(logLines("Adding Functor ").size(), 2u);
  EXPECT_EQ(uZ::MainThreadIdContainer::mainThreadID.load(), 0u);
}

// Still unknown, but the module state's application object knows its thread.
TEST_F(UiHandOff, UnknownIdIsTakenFromTheApplicationObject) {
  uZ::MainThreadIdContainer::mainThreadID.store(0);
  CWinApp app;
  app.m_nThreadID = ui_->getThreadID();
  AfxGetAppModuleState()->m_pCurrentWinApp = &app;
  EXPECT_EQ(operation(7), 14);
  EXPECT_EQ(uZ::MainThreadIdContainer::mainThreadID.load(), ui_->getThreadID());
  EXPECT_EQ(directThread_.load(), ui_->getThreadID());
  AfxGetAppModuleState()->m_pCurrentWinApp = nullptr;
}

}  // namespace
}  // namespace hosttest
