// The event dispatcher: order by address until consumed, changes during a dispatch, and no
// lock held while listeners run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "hostfixture.h"
#include "private_files/yveventdispatcherimpl.h"

namespace hosttest {
namespace {

using DispatcherImpl = YVEventDispatcher::YVEventDispatcherImpl;

struct Fixture {
  Journal journal;
  SmartPtr<DispatcherImpl> impl{new DispatcherImpl()};
  SmartPtr<YVEventDispatcher> dispatcher{new YVEventDispatcher(impl)};

  // n listeners, returned in ascending address order.
  std::vector<SmartPtr<RecordingListener>> listeners(int n, int consumer = -1) {
    std::vector<SmartPtr<RecordingListener>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(new RecordingListener(journal, "", false));
    std::sort(out.begin(), out.end(), SmartPtrAddressLess{});
    for (int i = 0; i < n; ++i) {
      out[i]->who = std::to_string(i);
      out[i]->consume = i == consumer;
    }
    return out;
  }
  std::string order() {
    std::string s;
    for (const auto& e : journal.all()) s += e.who;
    journal.clear();
    return s;
  }
};

TEST(Dispatcher, AscendingAddressOrderUntilConsumed) {
  Fixture f;
  auto ls = f.listeners(4, 2);
  // Registered in reverse order, and one twice.
  for (int i = 3; i >= 0; --i) f.dispatcher->addEventListener(SmartPtr<YVEventListener>(ls[i].get()));
  f.dispatcher->addEventListener(SmartPtr<YVEventListener>(ls[1].get()));
  EXPECT_EQ(f.impl->listenerCount(), 4u);

  f.dispatcher->dispatchEvent(SmartPtr<YVEvent>(new YVEvent()));
  EXPECT_EQ(f.order(), "012");  // listener 2 consumes

  SmartPtr<YVEvent> consumed(new YVEvent());
  consumed->setConsumed();
  f.dispatcher->dispatchEvent(consumed);
  EXPECT_EQ(f.order(), "0");  // the first is always called

  f.dispatcher->removeEventListener(SmartPtr<YVEventListener>(ls[2].get()));
  f.dispatcher->removeEventListener(SmartPtr<YVEventListener>(ls[2].get()));  // absent: nothing
  f.dispatcher->dispatchEvent(SmartPtr<YVEvent>(new YVEvent()));
  EXPECT_EQ(f.order(), "013");

  f.dispatcher->dispatchEvent(SmartPtr<YVEvent>());  // nothing to deliver
  f.dispatcher->addEventListener(SmartPtr<YVEventListener>());
  EXPECT_EQ(f.order(), "");
  EXPECT_EQ(f.impl->listenerCount(), 3u);
}

TEST(Dispatcher, ChangesDuringADispatchTakeEffectNextTime) {
  Fixture f;
  auto ls = f.listeners(3);
  SmartPtr<RecordingListener> late(new RecordingListener(f.journal, "L"));
  for (auto& l : ls) f.dispatcher->addEventListener(SmartPtr<YVEventListener>(l.get()));
  // Listener 0 removes itself and listener 2 and adds a new one; listener 2 was in the copy.
  ls[0]->action = [&](const SmartPtr<YVEvent>&) {
    f.dispatcher->removeEventListener(SmartPtr<YVEventListener>(ls[0].get()));
    f.dispatcher->removeEventListener(SmartPtr<YVEventListener>(ls[2].get()));
    f.dispatcher->addEventListener(SmartPtr<YVEventListener>(late.get()));
  };
  RecordingListener* removed = ls[2].get();
  const auto countBefore = removed->refCount();
  ls[2]->action = [&](const SmartPtr<YVEvent>&) {
    // Still alive through the dispatch's copy, although the set let go of it.
    EXPECT_EQ(removed->refCount(), countBefore);
  };
  f.dispatcher->dispatchEvent(SmartPtr<YVEvent>(new YVEvent()));
  EXPECT_EQ(f.order(), "012");
  ls[0]->action = nullptr;
  f.dispatcher->dispatchEvent(SmartPtr<YVEvent>(new YVEvent()));
  std::string next = f.order();
  std::sort(next.begin(), next.end());
  EXPECT_EQ(next, "1L");
}

// A listener's call back into the dispatcher from another thread would hang if the
// dispatcher held its lock while listeners run.
TEST(Dispatcher, NoLockHeldWhileListenersRun) {
  Fixture f;
  auto ls = f.listeners(1);
  f.dispatcher->addEventListener(SmartPtr<YVEventListener>(ls[0].get()));
  std::atomic<bool> otherDone{false};
  int nested = 0;
  ls[0]->action = [&](const SmartPtr<YVEvent>& event) {
    if (event->getKind() != 0) {
      ++nested;
      return;
    }
    std::thread other([&] {
      SmartPtr<RecordingListener> extra(new RecordingListener(f.journal, "x"));
      f.dispatcher->addEventListener(SmartPtr<YVEventListener>(extra.get()));
      f.dispatcher->removeEventListener(SmartPtr<YVEventListener>(extra.get()));
      SmartPtr<YVEvent> e(new YVEvent());
      e->setKind(1);
      f.dispatcher->dispatchEvent(e);
      otherDone = true;
    });
    const bool finished = waitFor([&] { return otherDone.load(); }, 3000ms);
    EXPECT_TRUE(finished);
    other.join();
    // And from the same thread: a nested dispatch.
    SmartPtr<YVEvent> e(new YVEvent());
    e->setKind(2);
    f.dispatcher->dispatchEvent(e);
  };
  f.dispatcher->dispatchEvent(SmartPtr<YVEvent>(new YVEvent()));
  EXPECT_EQ(nested, 2);
}

TEST(Dispatcher, ConcurrentDispatchesAndChanges) {
  Fixture f;
  std::atomic<int> calls{0};
  std::vector<SmartPtr<RecordingListener>> stable;
  for (int i = 0; i < 4; ++i) {
    stable.emplace_back(new RecordingListener(f.journal, "s"));
    stable.back()->action = [&](const SmartPtr<YVEvent>&) { ++calls; };
    f.dispatcher->addEventListener(SmartPtr<YVEventListener>(stable.back().get()));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        SmartPtr<RecordingListener> temp(new RecordingListener(f.journal, "t"));
        f.dispatcher->addEventListener(SmartPtr<YVEventListener>(temp.get()));
        f.dispatcher->dispatchEvent(SmartPtr<YVEvent>(new YVEvent()));
        f.dispatcher->removeEventListener(SmartPtr<YVEventListener>(temp.get()));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 4 * 200 * 4);  // each dispatch reached every stable listener
  EXPECT_EQ(f.impl->listenerCount(), 4u);
}

}  // namespace
}  // namespace hosttest
