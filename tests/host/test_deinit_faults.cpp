// Deactivation and the other mended faults: deinit drops the app's listeners everywhere and
// releases app objects outside the host's lock, events in flight are counted, the wait for
// the point database is bounded, and the queries stay consistent while notifications run.
#include <gtest/gtest.h>

#include "hostfixture.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzbase/uztime.h"
#include "uzlib/attrstrings.h"
#include "uzlib/object.h"

namespace hosttest {
namespace {

// True when another thread gets through the host's lock within the time.
bool hostLockFree(YVAppHost::YVAppHostImpl& impl, uZ::BaseViewer* viewer) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    impl.findView(viewer);
    done = true;
  });
  const bool free = waitFor([&] { return done.load(); }, 2000ms);
  other.join();  // hangs only when the lock is never left, which fails the test anyway
  return free;
}

TEST_F(HostTest, DeinitDropsTheAppsListenersEverywhere) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  SmartPtr<ModelContext> context = newContext(0, false, false);
  impl_->init(host_.get(), context);
  YVAppHost::YVAppHostImpl::ViewEntry view = impl_->findView(viewer.get());
  YVAppHost::YVAppHostImpl::WorkspaceEntry ws = impl_->findWorkspace(context);

  Journal journal;
  std::atomic<int> destroyed{0}, destroyedWithLockHeld{0};
  auto listen = [&](YVEventDispatcher& where, const char* who) {
    SmartPtr<RecordingListener> l(new RecordingListener(journal, who));
    l->onDestroyed = [&] {
      ++destroyed;
      if (!hostLockFree(*impl_, viewer.get())) ++destroyedWithLockHeld;
    };
    where.addEventListener(SmartPtr<YVEventListener>(l.get()));
  };  // the dispatchers hold the only references now
  listen(*host_, "host");
  listen(*view.view, "view");
  listen(*ws.workspace, "workspace");

  impl_->deinit();
  EXPECT_EQ(destroyed.load(), 3);  // released by deinit ...
  EXPECT_EQ(destroyedWithLockHeld.load(), 0);  // ... after it left the host's lock

  // Nothing of the app hears anything any more; the input goes back to the host.
  EXPECT_FALSE(viewer->inputLButtonDown(0, POINT{1, 1}));
  EXPECT_FALSE(viewer->inputKeyDown(13, 1, 0));
  {
    uZ::AllocMain lock(true, context);
    context->root()->announceChange(uZ::AttrStrings::ObjectSelectionChanged);
  }
  impl_->informActiveViewChanged(*viewer);
  EXPECT_EQ(journal.size(), 0u);
  // The entries stay.
  EXPECT_EQ(impl_->findView(viewer.get()).view, view.view);
  EXPECT_EQ(impl_->findWorkspace(context).workspace, ws.workspace);
}

// An event already under way when the app is deactivated is counted until its listeners
// are done and released; events queued behind it reach nobody.
TEST_F(HostTest, EventsInFlightAreCountedUntilTheAppsCodeIsDone) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  newContext(ModelContext::StateOpen, true);
  impl_->init(host_.get(), nullptr);
  EXPECT_EQ(impl_->eventsInFlight(), 0);

  Journal journal;
  std::atomic<bool> gate{false}, inListener{false}, listenerGone{false};
  {
    SmartPtr<RecordingListener> slow(new RecordingListener(journal, "host"));
    slow->action = [&](const SmartPtr<YVEvent>&) {
      inListener = true;
      while (!gate) std::this_thread::sleep_for(1ms);
    };
    slow->onDestroyed = [&] { listenerGone = true; };
    host_->addEventListener(SmartPtr<YVEventListener>(slow.get()));
  }
  // Input on the viewer's own thread, with a slow view listener as well.
  std::atomic<bool> inputInListener{false};
  {
    SmartPtr<RecordingListener> slowView(new RecordingListener(journal, "view"));
    slowView->action = [&](const SmartPtr<YVEvent>&) {
      inputInListener = true;
      while (!gate) std::this_thread::sleep_for(1ms);
    };
    impl_->findView(viewer.get()).view->addEventListener(SmartPtr<YVEventListener>(slowView.get()));
  }
  std::thread input([&] { viewer->inputMouseMove(0, POINT{}); });

  impl_->informActiveViewChanged(*viewer);  // to the execution thread
  impl_->informActiveViewChanged(*viewer);  // queued behind it
  ASSERT_TRUE(waitFor([&] { return inListener.load() && inputInListener.load(); }));

  impl_->deinit();  // the app shut down
  EXPECT_GE(impl_->eventsInFlight(), 2);
  EXPECT_FALSE(impl_->waitForEventsInFlight(50));
  EXPECT_FALSE(listenerGone.load());  // held by the running dispatch

  gate = true;
  ASSERT_TRUE(impl_->waitForEventsInFlight(5000));
  EXPECT_TRUE(listenerGone.load());  // released before the count reached zero
  input.join();
  EXPECT_EQ(impl_->eventsInFlight(), 0);
  EXPECT_EQ(journal.size(), 2u);  // the queued event found no listener
}

std::atomic<std::uint64_t> g_fakeNow{0};
std::uint64_t fakeClock() { return g_fakeNow.fetch_add(5'000'000) + 5'000'000; }  // 5 s per look

TEST_F(HostTest, WorkspaceOpenedGivesUpWaitingAfterSixtySeconds) {
  SmartPtr<ModelContext> context = newContext(0, false, false);
  SmartPtr<uZ::ScanPointOctDataBase> db(new uZ::ScanPointOctDataBase(false));
  context->getScanDataRepository()->setSpatialDB(db);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "host"));
  host_->addEventListener(SmartPtr<YVEventListener>(listener.get()));

  uZ::Time::setClock(fakeClock);
  impl_->onWorkspaceOpened(*context);  // the structure never comes
  uZ::Time::setClock(nullptr);

  const auto gaveUp = logLines("Gave up waiting");
  ASSERT_EQ(gaveUp.size(), 1u);
  EXPECT_EQ(gaveUp[0].text.stringUTF8(), "Gave up waiting for the point database structure after 60 s.");
  EXPECT_EQ(gaveUp[0].sourceFile, "yvapphostimpl");
  EXPECT_EQ(gaveUp[0].line, 805);
  // It goes on as if loaded.
  EXPECT_TRUE(impl_->findWorkspace(context).workspace);
  EXPECT_EQ(journal.size(), 1u);
}

std::atomic<int> g_clockLooks{0};
std::uint64_t countingClock() { return static_cast<std::uint64_t>(g_clockLooks.fetch_add(1)) + 1; }  // 1 us a look

TEST_F(HostTest, WorkspaceOpenedWaitsForTheStructure) {
  SmartPtr<ModelContext> context = newContext(0, false, false);
  SmartPtr<uZ::ScanPointOctDataBase> db(new uZ::ScanPointOctDataBase(false));
  context->getScanDataRepository()->setSpatialDB(db);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "host"));
  std::atomic<bool> loadedWhenHeard{false};
  listener->action = [&](const SmartPtr<YVEvent>&) { loadedWhenHeard = db->isStructureLoaded(); };
  host_->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  // The structure comes only once the wait has started and found it missing: its second
  // look at the clock is the time-out test after a poll.
  g_clockLooks = 0;
  uZ::Time::setClock(countingClock);
  std::thread loader([&] {
    waitFor([] { return g_clockLooks.load() >= 2; });
    db->setStructureLoaded(true);
  });
  impl_->onWorkspaceOpened(*context);
  loader.join();
  uZ::Time::setClock(nullptr);
  EXPECT_GE(g_clockLooks.load(), 2);
  EXPECT_TRUE(loadedWhenHeard.load());
  EXPECT_TRUE(logLines("Gave up").empty());
}

// Apps query from their threads while the UI thread changes the maps.
TEST_F(HostTest, QueriesWhileNotificationsChangeTheMaps) {
  std::vector<SmartPtr<uZ::BaseViewer>> viewers;
  for (int i = 0; i < 4; ++i) viewers.push_back(openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard));
  SmartPtr<ModelContext> context = newContext(0, false, false);
  impl_->init(host_.get(), nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> apps;
  for (int t = 0; t < 3; ++t) {
    apps.emplace_back([&] {
      while (!stop) {
        YVArray<SmartPtr<YVView>> views;
        host_->getViewers(views);
        for (std::size_t i = 0; i < views.size(); ++i)
          if (!views[i]) ++bad;
        SmartPtr<YVView> active = host_->getActiveViewer();
        SmartPtr<YVWorkspace> ws = host_->getWorkspace();
        if (ws && !ws->getImpl()) ++bad;
      }
    });
  }
  for (int round = 0; round < 100; ++round) {
    SmartPtr<uZ::BaseViewer>& v = viewers[round % viewers.size()];
    impl_->informViewClosed(*v);
    impl_->informViewOpened(*v);
    v->makeActiveViewer();
    impl_->informActiveViewChanged(*v);
    impl_->onWorkspaceOpened(*context);
    if (round % 3 == 0) impl_->onWorkspaceClosed(*context);
  }
  stop = true;
  for (auto& a : apps) a.join();
  EXPECT_EQ(bad.load(), 0);
}

// Input keeps coming on the viewer's thread while the view is closed on the UI thread.
TEST_F(HostTest, ClosingAViewWhileInputArrives) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  std::atomic<bool> stop{false};
  std::thread input([&] {
    while (!stop) viewer->inputMouseMove(0, POINT{});
  });
  for (int i = 0; i < 100; ++i) {
    impl_->informViewOpened(*viewer);
    Journal journal;
    SmartPtr<RecordingListener> l(new RecordingListener(journal, "view"));
    impl_->findView(viewer.get()).view->addEventListener(SmartPtr<YVEventListener>(l.get()));
    impl_->informViewClosed(*viewer);
  }
  stop = true;
  input.join();
  EXPECT_EQ(viewer->appHandlerCount(), 0u);
}

}  // namespace
}  // namespace hosttest
