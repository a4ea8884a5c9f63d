// The main-loop thread: order of work, taking work back, stopping; and time-outs on an
// injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "testsupport.h"
#include "uzbase/uztime.h"
#include "uzlib/functor.h"
#include "uzlib/mainloopthread.h"

namespace {

using uZ::GenericFunctor;
using uZ::MainLoopThread;
using uZ::SmartPtr;
using Cancel = MainLoopThread::CancelResult;
using yvtest::waitFor;

// Records its tag and thread when it runs; can be made to wait for a gate.
struct Work final : GenericFunctor {
  Work(int tag, bool urgent = false) : GenericFunctor(urgent), tag(tag) {}
  void call() override {
    started.store(true);
    while (gate.load()) yvplatform::Sleep(1);
    {
      std::lock_guard<std::mutex> lock(log()->lock);
      log()->tags.push_back(tag);
    }
    thread.store(yvplatform::GetCurrentThreadId());
    if (onCall) onCall();
    done.store(true);
  }
  struct Log {
    std::mutex lock;
    std::vector<int> tags;
  };
  static Log* log() {
    static Log l;
    return &l;
  }
  static std::vector<int> tags() {
    std::lock_guard<std::mutex> lock(log()->lock);
    return log()->tags;
  }
  int tag;
  std::atomic<bool> gate{false};
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::atomic<DWORD> thread{0};
  std::function<void()> onCall;
};

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(Work::log()->lock);
      Work::log()->tags.clear();
    }
    loop = SmartPtr<MainLoopThread>(new MainLoopThread());
    ASSERT_TRUE(loop->start());
  }
  SmartPtr<MainLoopThread> loop;
};

TEST_F(MainLoop, RunsWorkInOrderOnItsOwnThread) {
  EXPECT_TRUE(loop->isThreadAlive());
  EXPECT_NE(loop->getThreadID(), 0u);
  EXPECT_NE(loop->getThreadID(), yvplatform::GetCurrentThreadId());
  loop->setHeld(true);
  SmartPtr<Work> a(new Work(1)), b(new Work(2)), urgent(new Work(3, true));
  EXPECT_TRUE(loop->addFunctor(SmartPtr<GenericFunctor>(a.get())));
  EXPECT_TRUE(loop->addFunctor(SmartPtr<GenericFunctor>(b.get())));
  EXPECT_TRUE(loop->addFunctor(SmartPtr<GenericFunctor>(urgent.get())));
  EXPECT_FALSE(loop->addFunctor(SmartPtr<GenericFunctor>()));
  EXPECT_EQ(loop->queuedCount(), 3u);
  loop->setHeld(false);
  ASSERT_TRUE(waitFor([&] { return b->done.load(); }));
  EXPECT_EQ(Work::tags(), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(a->thread.load(), loop->getThreadID());
  // The thread lets go of what it ran.
  ASSERT_TRUE(waitFor([&] { return b->refCount() == 1; }));
}

TEST_F(MainLoop, CancelDropsQueuedWork) {
  loop->setHeld(true);
  SmartPtr<Work> w(new Work(1));
  ASSERT_TRUE(loop->addFunctor(SmartPtr<GenericFunctor>(w.get())));
  EXPECT_EQ(w->refCount(), 2);
  EXPECT_EQ(loop->cancelFunctor(w.get()), Cancel::Dropped);
  EXPECT_EQ(w->refCount(), 1);
  EXPECT_EQ(loop->cancelFunctor(w.get()), Cancel::NotQueued);
  loop->setHeld(false);
  SmartPtr<Work> after(new Work(2));
  loop->addFunctor(SmartPtr<GenericFunctor>(after.get()));
  ASSERT_TRUE(waitFor([&] { return after->done.load(); }));
  EXPECT_FALSE(w->started.load());
}

TEST_F(MainLoop, CancelWaitsForRunningWork) {
  SmartPtr<Work> w(new Work(1));
  w->gate.store(true);
  ASSERT_TRUE(loop->addFunctor(SmartPtr<GenericFunctor>(w.get())));
  ASSERT_TRUE(waitFor([&] { return w->started.load(); }));
  std::thread opener([&] {
    waitFor([&] { return loop->cancelWaiters() == 1; });  // the cancel waits for the run
    w->gate.store(false);
  });
  EXPECT_EQ(loop->cancelFunctor(w.get()), Cancel::WaitedForRun);
  // Finished, and the thread no longer holds it: ours is the last reference.
  EXPECT_TRUE(w->done.load());
  EXPECT_EQ(w->refCount(), 1);
  opener.join();
}

TEST_F(MainLoop, CancelFromTheThreadItselfDoesNotWait) {
  SmartPtr<Work> w(new Work(1));
  std::atomic<int> result{-1};
  Work* self = w.get();
  w->onCall = [&] { result.store(static_cast<int>(loop->cancelFunctor(self))); };
  loop->addFunctor(SmartPtr<GenericFunctor>(w.get()));
  ASSERT_TRUE(waitFor([&] { return w->done.load(); }));
  EXPECT_EQ(result.load(), static_cast<int>(Cancel::RunningOnCaller));
}

TEST_F(MainLoop, StopDropsQueuedWorkAndRefusesMore) {
  loop->setHeld(true);
  SmartPtr<Work> w(new Work(1));
  loop->addFunctor(SmartPtr<GenericFunctor>(w.get()));
  loop->stop();
  EXPECT_FALSE(loop->isThreadAlive());
  EXPECT_EQ(w->refCount(), 1);
  EXPECT_FALSE(w->started.load());
  EXPECT_FALSE(loop->addFunctor(SmartPtr<GenericFunctor>(w.get())));
  EXPECT_FALSE(loop->start());  // a stopped thread stays stopped
}

// ---- Time ----

std::atomic<std::uint64_t> g_now{0};
std::uint64_t testClock() { return g_now.load(); }

TEST(Time, TimeOutFollowsTheClock) {
  uZ::Time::setClock(testClock);
  g_now.store(10'000'000);
  uZ::Time start = uZ::Time::current();
  EXPECT_FALSE(start.isTimeOut(5.0));
  g_now.store(14'999'999);
  EXPECT_FALSE(start.isTimeOut(5.0));
  g_now.store(15'000'000);
  EXPECT_TRUE(start.isTimeOut(5.0));
  EXPECT_DOUBLE_EQ(start.elapsedSeconds(), 5.0);
  uZ::Time::setClock(nullptr);
  // Back on the steady clock, which runs: at least the time slept, and no more than the
  // steady clock measures around it (a bound that holds however loaded the machine is).
  const auto outerStart = std::chrono::steady_clock::now();
  uZ::Time real = uZ::Time::current();
  yvplatform::Sleep(20);
  const double elapsed = real.elapsedSeconds();
  const double outer = std::chrono::duration<double>(std::chrono::steady_clock::now() - outerStart).count();
  EXPECT_GE(elapsed, 0.015);
  EXPECT_LE(elapsed, outer + 1e-6);  // the clock counts whole microseconds
}

}  // namespace
