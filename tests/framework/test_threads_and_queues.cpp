// Worker threads and the UI queue, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "testsupport.h"
#include "uzlib/appinterface.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/functorthread.h"
#include "uzlib/mainloopthread.h"

namespace {

using uZ::FunctionPtrFunctor;
using uZ::FunctorThread;
using uZ::GenericFunctor;
using uZ::SmartPtr;
using yvtest::waitFor;
using namespace std::chrono_literals;

// Wraps a lambda in the counted functor the queues take. What it captures by value lives until the
// functor is destroyed; what it captures by reference must outlive the run, so the tests wait
// before their locals go.
template <class F>
SmartPtr<GenericFunctor> work(F f) {
  return SmartPtr<GenericFunctor>(FunctionPtrFunctor::create(std::move(f)));
}

TEST(FunctionPtrFunctor, RunsAndDestroysItsCallable) {
  auto alive = std::make_shared<int>(0);
  int runs = 0;
  {
    SmartPtr<GenericFunctor> f = work([alive, &runs] { ++runs; });
    // One count is the local pointer, the other the copy captured inside the functor.
    EXPECT_EQ(alive.use_count(), 2);
    f->call();
  }
  EXPECT_EQ(runs, 1);
  // Back to 1: the block's end dropped the functor's last reference, which destroyed the lambda
  // and its captured copy.
  EXPECT_EQ(alive.use_count(), 1);
}

TEST(FunctorThread, ExecutionThreadRunsInOrderOnItsThread) {
  SmartPtr<FunctorThread> thread(new FunctorThread(false));
  ASSERT_TRUE(thread->start());
  std::mutex lock;
  std::vector<int> order;
  std::vector<DWORD> threads;
  for (int i = 0; i < 20; ++i) {
    // The index is captured by value because the loop moves on while the functor is still queued.
    ASSERT_TRUE(thread->addFunctorToQueue(work([&, i] {
      std::lock_guard<std::mutex> l(lock);
      order.push_back(i);
      threads.push_back(yvplatform::GetCurrentThreadId());
    })));
  }
  // The size is read under the lock because the worker may still be appending. Both vectors grow
  // within one locked section, so 20 entries in one mean 20 in the other.
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> l(lock);
    return order.size() == 20;
  }));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads[i], thread->getThreadID());
  }
  thread->stop();
  EXPECT_FALSE(thread->isThreadAlive());
  EXPECT_FALSE(thread->addFunctorToQueue(work([] {})));
}

// A worker keeps running after its last reference went and ends once its queue is dry.
TEST(FunctorThread, WorkerRunsAfterReleaseAndEndsWhenIdle) {
  std::atomic<bool> gate{false}, ran{false};
  SmartPtr<FunctorThread> keep;
  {
    // Nobody calls stop() on this thread; made with true, it is expected to end by itself.
    SmartPtr<FunctorThread> worker(new FunctorThread(true));
    ASSERT_TRUE(worker->start());
    ASSERT_TRUE(worker->addFunctorToQueue(work([&] {
      while (!gate) std::this_thread::sleep_for(1ms);
      ran = true;
    })));
    // Lets the test still ask about the thread after the block's own pointer is gone.
    keep = worker;
  }
  // Opened only now, so the functor is certainly unfinished when the block's pointer goes.
  gate = true;
  ASSERT_TRUE(waitFor([&] { return ran.load(); }));
  ASSERT_TRUE(waitFor([&] { return !keep->isThreadAlive(); }));
  EXPECT_FALSE(keep->addFunctorToQueue(work([] {})));
}

TEST(FunctorThread, RefusalHook) {
  SmartPtr<FunctorThread> thread(new FunctorThread(false));
  ASSERT_TRUE(thread->start());
  std::atomic<int> ran{0};
  // The hook is set on the class, not on one object, so it compares addresses to refuse for this
  // thread alone.
  FunctorThread::setRefuseHook([&](const FunctorThread& t, const GenericFunctor&) { return &t == thread.get(); });
  EXPECT_FALSE(thread->addFunctorToQueue(work([&] { ++ran; })));
  // The hook refers to the local thread pointer and must be cleared before that goes out of scope.
  FunctorThread::setRefuseHook(nullptr);
  EXPECT_TRUE(thread->addFunctorToQueue(work([&] { ++ran; })));
  EXPECT_TRUE(waitFor([&] { return ran == 1; }));
  // An empty pointer is refused even without a hook.
  EXPECT_FALSE(thread->addFunctorToQueue(SmartPtr<GenericFunctor>()));
}

// Gives each test a started UI thread and a queue that delivers to it. A test may stop the thread
// itself; TearDown then calls stop() a second time.
class UiQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = SmartPtr<uZ::MainLoopThread>(new uZ::MainLoopThread());
    ASSERT_TRUE(ui_->start());
    queue_ = SmartPtr<uZ::DelayedAppInterfaceOperations>(new uZ::DelayedAppInterfaceOperations(ui_));
  }
  void TearDown() override { ui_->stop(); }
  SmartPtr<uZ::MainLoopThread> ui_;
  SmartPtr<uZ::DelayedAppInterfaceOperations> queue_;
};

// Several threads wait at once; each returns only after its functor ran on the UI thread
// and the UI thread let go of it.
TEST_F(UiQueue, WaitingCallsRunOnTheUiThread) {
  constexpr int Callers = 8;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int i = 0; i < Callers; ++i) {
    callers.emplace_back([&] {
      DWORD ranOn = 0;
      auto alive = std::make_shared<int>(0);
      std::weak_ptr<int> watch = alive;
      SmartPtr<GenericFunctor> f = work([&ranOn, alive] { ranOn = yvplatform::GetCurrentThreadId(); });
      // From here the functor's capture is the only owner, so the weak pointer expires exactly
      // when the functor is destroyed.
      alive.reset();
      // A raw pointer reads the count without adding to it; f keeps the object alive until its
      // reset below.
      const GenericFunctor* raw = f.get();
      if (!queue_->delayOperation(f, true, nullptr)) ++wrong;
      // ranOn is a plain variable: it can be read here because the waiting call returns only after
      // the functor wrote it.
      if (ranOn != ui_->getThreadID()) ++wrong;
      if (raw->refCount() != 1) ++wrong;  // the queue holds no reference any more
      f.reset();
      if (!watch.expired()) ++wrong;
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(UiQueue, CallFromTheUiThreadRunsInline) {
  std::atomic<bool> done{false};
  bool inlineRun = false;
  ASSERT_TRUE(ui_->addFunctor(work([&] {
    bool ran = false;
    // Waiting for our own queue would never end: it runs at once instead.
    queue_->delayOperation(work([&] { ran = true; }), true, nullptr);
    // ran is true here only if the nested functor had finished before delayOperation returned.
    inlineRun = ran && queue_->isUiThread();
    // Set last: the test thread reads the plain inlineRun only after it has seen this atomic flag.
    done = true;
  })));
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  EXPECT_TRUE(inlineRun);
  EXPECT_FALSE(queue_->isUiThread());
}

// A functor that throws ends itself, on the queue and inline alike; the caller learns it
// did not run through.
TEST_F(UiQueue, FailingFunctorIsReportedNotThrown) {
  auto failing = [] { return work([] { throw std::runtime_error("failed"); }); };
  EXPECT_FALSE(queue_->delayOperation(failing(), true, nullptr));
  std::atomic<int> inlineResult{-1};
  // The outer call succeeds although the inner one fails: the exception ends inside the inner call
  // and does not unwind the outer functor. The result goes from -1 (never set) to 0 (false).
  ASSERT_TRUE(queue_->delayOperation(work([&] { inlineResult = queue_->delayOperation(failing(), true, nullptr); }),
                                     true, nullptr));
  EXPECT_EQ(inlineResult.load(), 0);
  EXPECT_TRUE(ui_->isThreadAlive());
}

TEST_F(UiQueue, StoppedUiThreadReleasesTheWaiter) {
  // Holding the thread keeps the item in the queue, so that stop() finds it there unrun.
  ui_->setHeld(true);
  std::atomic<int> result{-1};
  std::atomic<bool> ran{false};
  std::thread caller([&] { result = queue_->delayOperation(work([&] { ran = true; }), true, nullptr) ? 1 : 0; });
  // Without this wait, stop() could come before the caller has queued anything, and the test would
  // miss the case of a blocked waiter.
  ASSERT_TRUE(waitFor([&] { return ui_->queuedCount() == 1; }));
  ui_->stop();  // drops the queued item unrun
  caller.join();
  // 0 means the call returned false; -1 would mean that no result was ever stored.
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(queue_->delayOperation(work([] {}), true, nullptr));
}

TEST_F(UiQueue, ApplicationOffersItsQueue) {
  SmartPtr<uZ::AppInterface> app(new uZ::AppInterface());
  EXPECT_FALSE(app->getDelayedOperations());
  app->setDelayedOperations(queue_);
  EXPECT_EQ(app->getDelayedOperations(), queue_);
  app->setDelayedOperations(nullptr);
  EXPECT_FALSE(app->getDelayedOperations());
}

}  // namespace
