// Model contexts, the current context, and the model locks with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "testsupport.h"
#include "uzlib/allocmain.h"
#include "uzlib/models.h"
#include "uzlib/object.h"
#include "uzlib/testhooks.h"

namespace {

using uZ::AllocMain;
using uZ::ModelContext;
using uZ::Models;
using uZ::SmartPtr;
using uZ::testhooks::modelLockWaiters;
using yvtest::waitFor;
using namespace std::chrono_literals;

// Runs fn on another thread; finished() tells whether it is done within a time. The
// destructor waits for it.
class Attempt {
 public:
  // The new thread runs at once and writes done_ through this, so done_ has to be declared before
  // thread_: members are built in declaration order, and the flag must exist before the thread can
  // set it.
  explicit Attempt(std::function<void()> fn) : thread_([this, fn = std::move(fn)] {
    fn();
    done_ = true;
  }) {}
  // The join has no time limit. Whatever holds fn up, such as a model lock, must be released
  // before the Attempt goes out of scope.
  ~Attempt() { thread_.join(); }
  // With 0ms this asks whether fn is done by now; with kWaitLimit it gives fn time to get there.
  bool finished(std::chrono::milliseconds within) {
    return waitFor([this] { return done_.load(); }, within);
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The temporary Attempt is destroyed before the function returns, so fn has ended by then even
// when the result is false because the time ran out. That lets fn capture the caller's locals by
// reference.
bool finishesOnOtherThread(std::function<void()> fn) { return Attempt(std::move(fn)).finished(yvtest::kWaitLimit); }

class ModelLocks : public ::testing::Test {
 protected:
  // This runs after the test body, whose locals are gone by then. A refuse hook that captured them
  // by reference must not stay installed for the next test. An id the test has already removed is
  // simply tried again, and the result is ignored.
  void TearDown() override {
    AllocMain::setRefuseHook(nullptr);
    Models::instance()->setCurrentContext(Models::CurrentContext);
    for (int id : ids_) Models::instance()->rmContext(id);
  }
  // The id is kept for TearDown, so a test need not remove its contexts itself.
  SmartPtr<ModelContext> newContext() {
    int id = Models::instance()->newContext(L"ctx", true, false, 0);
    ids_.push_back(id);
    return Models::instance()->context(id);
  }
  std::vector<int> ids_;
};

TEST_F(ModelLocks, RegistryAndCurrentContext) {
  Models* models = Models::instance();
  SmartPtr<ModelContext> a = newContext(), b = newContext();
  ASSERT_TRUE(a && b);
  EXPECT_NE(models->theID(a.get()), models->theID(b.get()));
  EXPECT_EQ(models->theContext(b->root().get()), b);
  // The handle keeps the replaced root alive, so the lookup through its pointer below is valid.
  SmartPtr<uZ::RootObject> former = b->root();
  b->setRoot(SmartPtr<uZ::RootObject>(new uZ::RootObject()));
  EXPECT_EQ(models->theContext(former.get()), b);  // a replaced root still names its model
  EXPECT_EQ(models->theContext(b->root().get()), b);
  SmartPtr<uZ::RootObject> loose(new uZ::RootObject());
  EXPECT_FALSE(models->theContext(loose.get()));
  EXPECT_FALSE(models->context(Models::CurrentContext));

  ASSERT_TRUE(models->setCurrentContext(models->theID(a.get())));
  EXPECT_EQ(models->context(Models::CurrentContext), a);
  {
    // A handle makes another context current for this thread only; the innermost wins.
    ModelContext::HandleMakeCurrent outer(b);
    EXPECT_EQ(models->context(Models::CurrentContext), b);
    {
      ModelContext::HandleMakeCurrent inner(a);
      EXPECT_EQ(models->context(Models::CurrentContext), a);
    }
    EXPECT_EQ(models->context(Models::CurrentContext), b);
    SmartPtr<ModelContext> seenElsewhere;
    // The other thread has no handle of its own and therefore sees a, the context set for all
    // threads, although b is current here. The join comes before seenElsewhere is read.
    std::thread([&] { seenElsewhere = models->context(Models::CurrentContext); }).join();
    EXPECT_EQ(seenElsewhere, a);
  }
  EXPECT_EQ(models->context(Models::CurrentContext), a);

  // Removing the current context leaves none current.
  EXPECT_TRUE(models->rmContext(models->theID(a.get())));
  EXPECT_FALSE(models->context(Models::CurrentContext));
  EXPECT_FALSE(models->rmContext(-5));
  EXPECT_FALSE(models->setCurrentContext(12345));
}

TEST_F(ModelLocks, WriteIsExclusiveAndReentrant) {
  SmartPtr<ModelContext> ctx = newContext();
  // Without a third argument a write waits for the lock, while a read only tries and may come back
  // unlocked.
  AllocMain outer(true, ctx);
  ASSERT_TRUE(outer.isLocked());
  {
    AllocMain again(true, ctx);  // the same thread gets in again, in either form
    AllocMain read(false, ctx);
    EXPECT_TRUE(again.isLocked());
    EXPECT_TRUE(read.isLocked());
  }
  // The two inner guards have ended, but each gave up only its own hold; outer's remains.
  EXPECT_TRUE(AllocMain::isHeldByCallingThread(*ctx));

  // Another thread neither gets a shared try nor the write lock while this one writes.
  bool otherTry = true;
  // The try has to come from another thread, since this one would be let in again. The temporary
  // guard ends with the statement.
  std::thread([&] { otherTry = AllocMain(false, ctx).isLocked(); }).join();
  EXPECT_FALSE(otherTry);
  std::atomic<bool> otherWrote{false};
  std::thread writer([&] {
    AllocMain w(true, ctx);
    otherWrote = true;
  });
  // Without this wait the next check would prove nothing: otherWrote is also false while the
  // writer thread has not yet reached the lock.
  ASSERT_TRUE(waitFor([&] { return modelLockWaiters(*ctx) == 1; }));  // held up at the lock
  EXPECT_FALSE(otherWrote.load());
  // The release must come before the join, or both threads would wait for each other for good.
  outer.release();
  writer.join();
  EXPECT_TRUE(otherWrote.load());
  EXPECT_FALSE(AllocMain::isHeldByCallingThread(*ctx));
}

TEST_F(ModelLocks, SharedHoldsKeepWritersOutButNotReaders) {
  SmartPtr<ModelContext> ctx = newContext();
  AllocMain read(false, ctx);
  ASSERT_TRUE(read.isLocked());
  bool otherRead = false;
  std::thread([&] { otherRead = AllocMain(false, ctx).isLocked(); }).join();
  EXPECT_TRUE(otherRead);
  Attempt writer([&] { AllocMain w(true, ctx); });
  ASSERT_TRUE(waitFor([&] { return modelLockWaiters(*ctx) == 1; }));
  // The waiter count showed the writer at the lock, and this shows that it has not passed it.
  EXPECT_FALSE(writer.finished(0ms));
  read.release();
  EXPECT_TRUE(writer.finished(yvtest::kWaitLimit));
}

TEST_F(ModelLocks, WaitingReadAndTriedWrite) {
  SmartPtr<ModelContext> ctx = newContext();
  {
    AllocMain read(false, ctx);
    bool otherTriedWrite = true;
    // Wait::Try makes the write return at once instead of waiting. With the default form this join
    // would never end, because the read hold lasts to the end of the block.
    std::thread([&] { otherTriedWrite = AllocMain(true, ctx, AllocMain::Wait::Try).isLocked(); }).join();
    EXPECT_FALSE(otherTriedWrite);  // a reader is in
    // The write hold is a temporary and ends with the statement; the shared hold ends with the
    // block, so the write below starts from an unlocked model.
    EXPECT_TRUE(AllocMain(true, ctx, AllocMain::Wait::Try).isLocked());  // the only reader may write
  }
  AllocMain write(true, ctx);
  // Wait::Block turns the read, which by default only tries, into one that waits.
  Attempt reader([&] { AllocMain r(false, ctx, AllocMain::Wait::Block); });
  ASSERT_TRUE(waitFor([&] { return modelLockWaiters(*ctx) == 1; }));  // a waiting read waits for the writer
  EXPECT_FALSE(reader.finished(0ms));
  write.release();
  EXPECT_TRUE(reader.finished(yvtest::kWaitLimit));
}

TEST_F(ModelLocks, NullContextAndRefusalHook) {
  // With no context there is nothing to lock, and the guard counts as locked.
  EXPECT_TRUE(AllocMain(true, SmartPtr<ModelContext>()).isLocked());
  SmartPtr<ModelContext> ctx = newContext();
  int asked = 0;
  // The hook captures asked and ctx by reference, so it must be taken out before they end.
  AllocMain::setRefuseHook([&](const ModelContext& c) {
    ++asked;
    return &c == ctx.get();
  });
  EXPECT_FALSE(AllocMain(false, ctx).isLocked());
  EXPECT_TRUE(AllocMain(true, ctx).isLocked());  // a waiting lock is not refused
  // Of the two requests only the shared try reached the hook, so the count stays at 1.
  EXPECT_EQ(asked, 1);
  AllocMain::setRefuseHook(nullptr);
  EXPECT_TRUE(AllocMain(false, ctx).isLocked());
}

TEST_F(ModelLocks, ReleaseAllocMainGivesTheLockUpForItsLifetime) {
  SmartPtr<ModelContext> ctx = newContext();
  AllocMain guard(true, ctx);
  {
    // The destructor takes the lock back, so guard is locked again after the block. The other
    // thread's write has to finish inside it.
    uZ::ReleaseAllocMain released(guard);
    EXPECT_FALSE(guard.isLocked());
    EXPECT_TRUE(finishesOnOtherThread([&] { AllocMain w(true, ctx); }));
  }
  EXPECT_TRUE(guard.isLocked());
  EXPECT_TRUE(AllocMain::isHeldByCallingThread(*ctx));
}

TEST_F(ModelLocks, AllocMainAllTakesEveryContext) {
  SmartPtr<ModelContext> a = newContext(), b = newContext();
  uZ::AllocMainAll all;
  all.acquireLocks();
  EXPECT_TRUE(AllocMain::isHeldByCallingThread(*a));
  EXPECT_TRUE(AllocMain::isHeldByCallingThread(*b));
  bool otherTry = true;
  // Probing b, the second context, shows that the locks went beyond the first one.
  std::thread([&] { otherTry = AllocMain(false, b).isLocked(); }).join();
  EXPECT_FALSE(otherTry);
  all.releaseLocks();
  EXPECT_FALSE(AllocMain::isHeldByCallingThread(*a));
}

// SyncAll gives up all of the thread's holds, nested and shared ones included, lets another
// thread lock the model meanwhile, and takes every hold back.
TEST_F(ModelLocks, SyncAllGivesUpAndTakesBack) {
  SmartPtr<ModelContext> a = newContext(), b = newContext();
  // Three holds on two models: two nested writes on a and a shared one on b.
  AllocMain w1(true, a), w2(true, a), r(false, b);
  ASSERT_TRUE(w1.isLocked() && w2.isLocked() && r.isLocked());
  {
    uZ::SyncAll sync(false, a);
    EXPECT_FALSE(AllocMain::isHeldByCallingThread(*a));
    EXPECT_FALSE(AllocMain::isHeldByCallingThread(*b));
    // Writing to b as well shows that the shared hold was given up too, since a reader would keep
    // the writer out.
    EXPECT_TRUE(finishesOnOtherThread([&] {
      AllocMain wa(true, a);
      AllocMain wb(true, b);
    }));
  }
  EXPECT_TRUE(AllocMain::isHeldByCallingThread(*a));
  EXPECT_TRUE(AllocMain::isHeldByCallingThread(*b));
  // Two holds on a must have come back. Had only one been taken back, this release would free the
  // model and the try below would succeed.
  w2.release();
  bool otherTry = true;
  std::thread([&] { otherTry = AllocMain(false, a).isLocked(); }).join();
  EXPECT_FALSE(otherTry);  // w1 is still held
  w1.release();
  r.release();
  EXPECT_FALSE(AllocMain::isHeldByCallingThread(*a));
  EXPECT_FALSE(AllocMain::isHeldByCallingThread(*b));
  // The write gets in only if no shared hold on b was left behind by the give-up and take-back.
  EXPECT_TRUE(finishesOnOtherThread([&] { AllocMain wb(true, b); }));
}

}  // namespace
