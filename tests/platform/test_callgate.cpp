#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/callgate.h"
#include "platform/sync.h"

using yvplatform::CallGate;

TEST(CallGate, ClosedGateRefusesNewCallsAndReopens) {
  CallGate gate;
  CallGate::Pass inside = gate.enter();
  ASSERT_TRUE(inside);
  gate.close();
  EXPECT_FALSE(gate.enter());
  EXPECT_FALSE(gate.enterDetached());
  EXPECT_EQ(gate.inProgress(), 1);  // the call in progress goes on
  inside.leave();
  inside.leave();  // a second leave does nothing
  EXPECT_EQ(gate.inProgress(), 0);
  gate.reopen();
  EXPECT_TRUE(gate.enter());
}

TEST(CallGate, DrainWaitsForOtherThreadsWithinItsBound) {
  CallGate gate;
  std::promise<void> entered, release;
  std::thread caller([&] {
    CallGate::Pass pass = gate.enter();
    entered.set_value();
    release.get_future().wait();
  });
  entered.get_future().wait();
  gate.close();
  EXPECT_FALSE(gate.drain(20));  // still in progress: the bound gives up
  std::atomic<bool> drained{false};
  std::thread drainer([&] { drained = gate.drain(10000); });
  release.set_value();
  drainer.join();
  caller.join();
  EXPECT_TRUE(drained);
  EXPECT_EQ(gate.inProgress(), 0);
}

TEST(CallGate, OwnThreadCallsAreNotWaitedForDetachedOnesAre) {
  CallGate gate;
  {
    CallGate::Pass own = gate.enter();
    EXPECT_TRUE(gate.drain(0));  // a listener closing its own gate does not wait for itself
  }
  CallGate::Pass queued = gate.enterDetached();
  EXPECT_FALSE(gate.drain(0));
  // The work item runs elsewhere and leaves there.
  std::thread worker([p = std::move(queued)]() mutable { p.leave(); });
  worker.join();
  EXPECT_TRUE(gate.drain(0));
}

TEST(CallGate, MovedPassLeavesOnce) {
  CallGate gate;
  CallGate::Pass a = gate.enter();
  CallGate::Pass b = gate.enter();
  EXPECT_EQ(gate.inProgress(), 2);
  a = std::move(b);  // a's own call ends, b's moves into a
  EXPECT_EQ(gate.inProgress(), 1);
  EXPECT_FALSE(b);           // NOLINT(bugprone-use-after-move): the moved-from pass is empty
  CallGate::Pass& same = a;  // a plain self-move is a compiler warning
  a = std::move(same);       // self-move must keep the call
  EXPECT_EQ(gate.inProgress(), 1);
  a.leave();
  EXPECT_EQ(gate.inProgress(), 0);
}

// A queued work item runs on some thread: while it runs there, a drain on that thread (its
// listener deactivating its own app) does not wait for it; other threads still do.
TEST(CallGate, ADetachedPassRunningHereCountsAsThisThreads) {
  CallGate gate;
  CallGate::Pass item = gate.enterDetached();
  {
    CallGate::RunningHere here(item);
    EXPECT_TRUE(gate.drain(0));
    std::future<bool> elsewhere = std::async(std::launch::async, [&] { return gate.drain(0); });
    EXPECT_FALSE(elsewhere.get());
  }
  EXPECT_FALSE(gate.drain(0));  // detached again once the item has run
  item.leave();
  EXPECT_TRUE(gate.drain(0));
}

// What the owner must not do while its own call is on the stack runs once that call left:
// at once without calls, after the last pass otherwise, on the thread where it leaves.
TEST(CallGate, WhenEmptyWaitsForTheLastPass) {
  CallGate gate;
  int ran = 0;
  gate.whenEmpty([&] { ++ran; });
  EXPECT_EQ(ran, 1);

  CallGate::Pass own = gate.enter();
  CallGate::Pass queued = gate.enterDetached();
  std::atomic<DWORD> ranOn{0};
  gate.whenEmpty([&] {
    ++ran;
    ranOn = yvplatform::GetCurrentThreadId();
  });
  own.leave();
  EXPECT_EQ(ran, 1);
  std::atomic<DWORD> leftOn{0};
  std::thread([&, p = std::move(queued)]() mutable {
    leftOn = yvplatform::GetCurrentThreadId();
    p.leave();
  }).join();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ranOn.load(), leftOn.load());
  gate.enter().leave();
  EXPECT_EQ(ran, 2);  // once
}

TEST(CallGate, ClosingWakesItsWatchesOnce) {
  CallGate gate;
  int woken = 0;
  {
    CallGate::Watch ended = gate.watchClose([&] { woken += 10; });
    EXPECT_EQ(gate.watching(), 1);
  }
  CallGate::Watch watch = gate.watchClose([&] { ++woken; });
  EXPECT_TRUE(watch);
  EXPECT_EQ(gate.watching(), 1);
  gate.close();
  EXPECT_EQ(woken, 1);
  EXPECT_FALSE(gate.watchClose([&] { woken += 100; }));  // closed already: nothing registered
  EXPECT_EQ(gate.watching(), 1);
}
