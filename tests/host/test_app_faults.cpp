// App code that throws: on every path into an app's listeners the exception stays there
// (one log line), the listeners after the thrower still get the event, and nothing the
// host waits on later is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "hostfixture.h"
#include "uzlib/attrstrings.h"
#include "uzlib/object.h"
#include "yvkeyevent.h"
#include "yvworkspaceevent.h"

namespace hosttest {
namespace {

// Two listeners in address order: the first marks the event consumed and throws, the
// second records.
struct ThrowerThenRecorder {
  explicit ThrowerThenRecorder(Journal& journal, bool standard = true) {
    SmartPtr<RecordingListener> a(new RecordingListener(journal, "")), b(new RecordingListener(journal, ""));
    if (SmartPtrAddressLess{}(b, a)) std::swap(a, b);
    thrower = a;
    recorder = b;
    thrower->who = "thrower";
    recorder->who = "recorder";
    thrower->action = [standard](const SmartPtr<YVEvent>& event) {
      event->setConsumed();
      if (standard) throw std::runtime_error("boom");
      throw 42;
    };
  }
  void addTo(YVEventDispatcher& dispatcher) const {
    dispatcher.addEventListener(SmartPtr<YVEventListener>(thrower.get()));
    dispatcher.addEventListener(SmartPtr<YVEventListener>(recorder.get()));
  }
  SmartPtr<RecordingListener> thrower, recorder;
};

// What the recorder saw, once it saw something.
const Seen* recorded(const Journal& journal, std::vector<Seen>& seen) {
  if (!journal.waitForSize(2)) return nullptr;
  seen = journal.all();
  auto it = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.who == "recorder"; });
  return it == seen.end() ? nullptr : &*it;
}

TEST_F(HostTest, AThrowingListenerIsContainedOnEveryPath) {
  struct Case {
    const char* path;
    bool current;
    bool executionThread;
    bool standard;
    const char* logged;
  };
  const Case cases[] = {
      {"synchronous", false, false, true, "Listener threw: boom"},
      {"execution thread", true, true, true, "Listener threw: boom"},
      {"new worker", true, false, true, "Listener threw: boom"},
      {"synchronous, no standard type", false, false, false, "Listener threw: an exception of no standard type"},
  };
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  impl_->init(host_.get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    newContext(2, c.executionThread, c.current);
    if (!c.current) models_->setCurrentContext(Models::CurrentContext);
    Journal journal;
    ThrowerThenRecorder listeners(journal, c.standard);
    listeners.addTo(*host_);
    log_.take();

    EXPECT_NO_THROW(impl_->informActiveViewChanged(*viewer));
    std::vector<Seen> seen;
    const Seen* r = recorded(journal, seen);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->consumedBefore);  // the thrower's mark does not count
    ASSERT_TRUE(impl_->waitForEventsInFlight(5000));
    const auto lines = logLines("Listener threw");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.stringUTF8(), c.logged);
    EXPECT_EQ(lines[0].level, Models::kLogLevelInfo);
    host_->removeEventListener(SmartPtr<YVEventListener>(listeners.thrower.get()));
    host_->removeEventListener(SmartPtr<YVEventListener>(listeners.recorder.get()));
  }
}

// Input on a thread of its own, a view listener that throws: the input is not consumed,
// the next listener has it, and closing the view on another thread does not wait for a
// delivery that ended long ago.
TEST_F(HostTest, AViewListenerThrowingOnInputLetsTheViewClose) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  impl_->init(host_.get(), nullptr);
  Journal journal;
  ThrowerThenRecorder listeners(journal);
  listeners.addTo(*impl_->findView(viewer.get()).view);

  bool consumed = true, threw = false;
  std::thread input([&] {
    try {
      consumed = viewer->inputKeyUp(13, 1, 0);
    } catch (...) {
      threw = true;
    }
  });
  input.join();
  EXPECT_FALSE(threw);
  EXPECT_FALSE(consumed);
  std::vector<Seen> seen;
  const Seen* r = recorded(journal, seen);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cls, YVKeyEvent::Class());

  std::atomic<bool> closed{false};
  std::thread ui([&] {
    impl_->informViewClosed(*viewer);
    closed = true;
  });
  EXPECT_TRUE(waitFor([&] { return closed.load(); }, 3000ms));
  ui.join();
  EXPECT_EQ(viewer->appHandlerCount(), 0u);
}

// A synchronous selection event on a thread of its own, a workspace listener that throws:
// closing the workspace on another thread does not wait for that call any more.
TEST_F(HostTest, AWorkspaceListenerThrowingOnASelectionLetsTheWorkspaceClose) {
  SmartPtr<ModelContext> context = newContext(2, false, false);  // not current: synchronous
  impl_->init(host_.get(), context);
  Journal journal;
  ThrowerThenRecorder listeners(journal);
  listeners.addTo(*impl_->findWorkspace(context).workspace);

  bool threw = false;
  std::thread changer([&] {
    try {
      uZ::AllocMain lock(/*write=*/true, context);
      context->root()->announceChange(uZ::AttrStrings::ObjectSelectionChanged);
    } catch (...) {
      threw = true;
    }
  });
  changer.join();
  EXPECT_FALSE(threw);
  std::vector<Seen> seen;
  const Seen* r = recorded(journal, seen);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, YVWorkspaceEvent::OBJECT_SELECTION_CHANGED);

  std::atomic<bool> closed{false};
  std::thread ui([&] {
    impl_->onWorkspaceClosed(*context);
    closed = true;
  });
  EXPECT_TRUE(waitFor([&] { return closed.load(); }, 3000ms));
  ui.join();
}

// Once the gate is closed no event reaches the app: no dispatch, no new event work item,
// no view input.
TEST_F(HostTest, AClosedGateLetsNoEventIn) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  newContext(2, true);
  impl_->init(host_.get(), nullptr);
  Journal journal;
  SmartPtr<RecordingListener> hostListener(new RecordingListener(journal, "host"));
  SmartPtr<RecordingListener> viewListener(new RecordingListener(journal, "view", /*consume=*/true));
  host_->addEventListener(SmartPtr<YVEventListener>(hostListener.get()));
  impl_->findView(viewer.get()).view->addEventListener(SmartPtr<YVEventListener>(viewListener.get()));
  EXPECT_TRUE(viewer->inputMouseMove(0, POINT{}));
  journal.clear();

  log_.take();
  impl_->callGate()->close();
  impl_->informActiveViewChanged(*viewer);
  EXPECT_TRUE(logLines("Adding Functor").empty());  // nothing queued that a drain would not cover
  EXPECT_FALSE(viewer->inputMouseMove(0, POINT{}));
  ASSERT_TRUE(impl_->waitForEventsInFlight(5000));
  EXPECT_EQ(journal.size(), 0u);
  impl_->callGate()->reopen();
}

}  // namespace
}  // namespace hosttest
