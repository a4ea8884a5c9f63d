#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/callgate.h"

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
