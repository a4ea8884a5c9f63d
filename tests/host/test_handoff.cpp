// Where events go: every path of the hand-off, with the log line bound to the work item.
#include <gtest/gtest.h>

#include "host/eventhandoff.h"
#include "hostfixture.h"
#include "private_files/yvworkspaceimpl.h"
#include "yvviewevent.h"
#include "yvworkspaceevent.h"

namespace hosttest {
namespace {

// Each value is one way through the hand-off, and arrange turns it into a current context plus
// hooks. Only ExecutionThread and NewThread end on another thread. In the other six something is
// missing, not ready or refuses, and the event must then be delivered on the calling thread before
// the notification returns.
enum class Mode { NoContext, LockRefused, StateBelow2, ExecutionThread, NewThread, QueueRefused, WorkerRefused, ContextGone };
enum class Where { Caller, ExecutionThread, NewThread };

// One row pairs a mode with the thread that must run the listener. The prefix is set just for the
// two rows that leave the calling thread, since a line is expected only for an item that a thread
// really took.
struct PathCase {
  const char* name;
  Mode mode;
  Where where;
  const char* logPrefix;  // nullptr: nothing logged
};

// The hooks that arrange installs are static, so they outlast the call, and two of them capture
// this fixture. The tests that call arrange therefore reset what it installed once they are done
// with it.
class HandOff : public HostTest {
 protected:
  // Sets the current context up for the mode; returns it (null for NoContext).
  SmartPtr<ModelContext> arrange(Mode mode) {
    // Nothing is cleared or installed here: the mode counts on no context being current when
    // arrange is called, and on no hooks being left from an earlier case.
    if (mode == Mode::NoContext) return {};
    // WorkerRefused goes without an execution thread just like NewThread, so that the hand-off
    // tries a new thread and is refused there. QueueRefused keeps the execution thread, so the
    // refusal comes from its queue.
    const bool exec = mode != Mode::NewThread && mode != Mode::WorkerRefused;
    SmartPtr<ModelContext> context =
        newContext(mode == Mode::StateBelow2 ? ModelContext::StateLoading : ModelContext::StateOpen, exec);
    if (mode == Mode::LockRefused) uZ::AllocMain::setRefuseHook([](const ModelContext&) { return true; });
    if (mode == Mode::ContextGone) {
      // Allowed, but the context stops being current right after the test.
      uZ::AllocMain::setRefuseHook([this](const ModelContext&) {
        // Runs inside the lock attempt itself. Returning false afterwards grants the lock, so the
        // hand-off gets past that test and must cope with the context having changed since.
        models_->setCurrentContext(Models::CurrentContext);
        return false;
      });
    }
    // Every item given to a thread is seen here, so its address can be matched with the log.
    uZ::FunctorThread::setRefuseHook([this, mode](const uZ::FunctorThread&, const uZ::GenericFunctor& f) {
      // Stored before the answer, so a refused item leaves its address too. Only the address is
      // kept, not a reference, so it serves for comparing text and must not be followed.
      queued_.store(&f);
      return mode == Mode::QueueRefused || mode == Mode::WorkerRefused;
    });
    return context;
  }
  // Atomic because the hook may run on a different thread from the test that reads it.
  std::atomic<const uZ::GenericFunctor*> queued_{nullptr};
};

TEST_F(HandOff, EveryPathDeliversOnceOnTheExpectedThread) {
  const PathCase cases[] = {
      {"no current context", Mode::NoContext, Where::Caller, nullptr},
      {"lock refused", Mode::LockRefused, Where::Caller, nullptr},
      {"state below 2", Mode::StateBelow2, Where::Caller, nullptr},
      {"execution thread", Mode::ExecutionThread, Where::ExecutionThread, "Adding Functor "},
      {"no execution thread", Mode::NewThread, Where::NewThread, "Spawning Functor "},
      {"queue refuses", Mode::QueueRefused, Where::Caller, nullptr},
      {"worker refuses", Mode::WorkerRefused, Where::Caller, nullptr},
      {"context gone after the test", Mode::ContextGone, Where::Caller, nullptr},
  };
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  impl_->init(host_.get(), nullptr);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "host"));
  host_->addEventListener(SmartPtr<YVEventListener>(listener.get()));

  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    log_.take();
    // Without this, an address left from the previous case could be taken for this one's.
    queued_ = nullptr;
    SmartPtr<ModelContext> context = arrange(c.mode);

    impl_->informActiveViewChanged(*viewer);
    if (c.where == Where::Caller) {
      // Checked before any waiting: a delivery that came late from another thread would still pass
      // the wait below, but not this.
      EXPECT_EQ(journal.size(), 1u);  // before the notification returned
    }
    ASSERT_TRUE(journal.waitForSize(1));
    // The drain covers queued deliveries too: nothing more can arrive after it.
    ASSERT_TRUE(impl_->waitForEventsInFlight(5000));
    const auto seen = journal.all();
    ASSERT_EQ(seen.size(), 1u);  // once
    EXPECT_EQ(seen[0].kind, YVViewEvent::ACTIVE_VIEW_CHANGED);
    EXPECT_EQ(seen[0].source, impl_->findView(viewer.get()).view.get());
    switch (c.where) {
      case Where::Caller: EXPECT_EQ(seen[0].thread, self()); break;
      case Where::ExecutionThread: EXPECT_EQ(seen[0].thread, context->getExecutionThread()->getThreadID()); break;
      case Where::NewThread:
        EXPECT_NE(seen[0].thread, self());
        EXPECT_NE(seen[0].thread, ui_->getThreadID());
        break;
    }
    const auto lines = log_.take();
    if (c.logPrefix == nullptr) {
      // This also covers the refused queue and the refused worker, where an item was offered: the
      // attempt alone must leave no line.
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      // For NewThread this gives "Spawning Functor ", the item's address as text, then " to new
      // thread."; for ExecutionThread "Adding Functor ", the address, then " to thread queue."
      const std::string expected = std::string(c.logPrefix) + hex32(queued_.load()) +
                                   (c.where == Where::NewThread ? " to new thread." : " to thread queue.");
      EXPECT_EQ(lines[0].text.stringUTF8(), expected);
      EXPECT_EQ(lines[0].level, 8);
      EXPECT_EQ(lines[0].sourceFile, "yvapphostimpl");
      EXPECT_EQ(lines[0].line, 727);
      EXPECT_EQ(lines[0].function, "");
    }
    // The next arrange does not install every hook anew, so a lock refusal left in place would
    // also hit modes that expect the lock to be granted.
    uZ::AllocMain::setRefuseHook(nullptr);
    uZ::FunctorThread::setRefuseHook(nullptr);
    models_->setCurrentContext(Models::CurrentContext);
  }
}

// Each notification names its own line, in both asynchronous forms, and delivers to its
// dispatchers in order: the closed view or workspace first, then the host.
TEST_F(HandOff, EachNotificationLogsItsLine) {
  struct Note {
    const char* name;
    const char* source;
    int line;
    std::vector<std::string> dispatchers;
  };
  // The order of the rows matters, as they share one viewer and one workspace context per mode.
  // The selection rows look up the workspace after it was opened, and the closing row comes last
  // and needs the listener they added.
  const Note notes[] = {
      {"view opened", "yvapphostimpl", 605, {"host"}},
      {"active view changed", "yvapphostimpl", 727, {"host"}},
      {"view closed", "yvapphostimpl", 667, {"view", "host"}},
      {"workspace opened", "yvapphostimpl", 805, {"host"}},
      {"object selection", "yvworkspaceimpl", 524, {"workspace"}},
      {"point selection", "yvworkspaceimpl", 563, {"workspace"}},
      {"workspace closed", "yvapphostimpl", 873, {"workspace", "host"}},
  };
  Journal journal;
  SmartPtr<RecordingListener> hostListener(new RecordingListener(journal, "host"));
  host_->addEventListener(SmartPtr<YVEventListener>(hostListener.get()));
  SmartPtr<RecordingListener> viewListener(new RecordingListener(journal, "view"));
  SmartPtr<RecordingListener> wsListener(new RecordingListener(journal, "workspace"));

  for (Mode mode : {Mode::ExecutionThread, Mode::NewThread}) {
    SmartPtr<ModelContext> current = arrange(mode);
    // Neither current nor given an execution thread. The events about this workspace must still
    // follow the current context, so in the first mode they run on that one's execution thread.
    SmartPtr<ModelContext> workspaceContext = newContext(ModelContext::StateOpen, false, false);
    SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
    for (const Note& n : notes) {
      SCOPED_TRACE(std::string(n.name) + (mode == Mode::NewThread ? " / new thread" : " / execution thread"));
      journal.clear();
      log_.take();
      const std::string what = n.name;
      if (what == "view opened") impl_->informViewOpened(*viewer);
      if (what == "active view changed") impl_->informActiveViewChanged(*viewer);
      if (what == "view closed") {
        impl_->findView(viewer.get()).view->addEventListener(SmartPtr<YVEventListener>(viewListener.get()));
        impl_->informViewClosed(*viewer);
      }
      if (what == "workspace opened") impl_->onWorkspaceOpened(*workspaceContext);
      if (what == "object selection" || what == "point selection") {
        YVAppHost::YVAppHostImpl::WorkspaceEntry ws = impl_->findWorkspace(workspaceContext);
        // Both selection rows add the same listener to the same workspace. The dispatcher keeps a
        // listener once, so the point selection is still heard once, and the registration lasts
        // for the "workspace closed" row.
        ws.workspace->addEventListener(SmartPtr<YVEventListener>(wsListener.get()));
        if (what == "object selection") ws.impl->onObjectSelectionChanged();
        else ws.impl->onPointSelectionChanged();
      }
      if (what == "workspace closed") impl_->onWorkspaceClosed(*workspaceContext);

      ASSERT_TRUE(journal.waitForSize(n.dispatchers.size()));
      ASSERT_TRUE(impl_->waitForEventsInFlight(5000));
      const auto seen = journal.all();
      ASSERT_EQ(seen.size(), n.dispatchers.size());
      for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].who, n.dispatchers[i]);
        EXPECT_EQ(seen[i].event, seen[0].event);  // one event object for both dispatchers
        // Same event and same thread for both entries: for "view closed", seen[0] is the view's
        // listener and seen[1] the host's, served one after the other.
        EXPECT_EQ(seen[i].thread, seen[0].thread);
      }
      const auto lines = log_.take();
      // One line even where two dispatchers are served, because both deliveries travel in a single
      // work item.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text.stringUTF8(), std::string(mode == Mode::NewThread ? "Spawning Functor " : "Adding Functor ") +
                                                hex32(queued_.load()) +
                                                (mode == Mode::NewThread ? " to new thread." : " to thread queue."));
      EXPECT_EQ(lines[0].sourceFile, n.source);
      EXPECT_EQ(lines[0].line, n.line);
      EXPECT_EQ(lines[0].level, 8);
    }
    // Only this hook needs clearing, since neither of the two modes used here installs one on the
    // lock.
    uZ::FunctorThread::setRefuseHook(nullptr);
  }
}

// The helper on its own, with a work item of the caller's: the line binds its address.
TEST_F(HandOff, HelperBindsTheCallersItemAndSource) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateOpen, true);
  std::atomic<DWORD> ranOn{0};
  // The item writes to a local by reference, so the wait below must see it run before the test may
  // end. Zero means "not run yet", which works because no thread has the id 0.
  SmartPtr<uZ::GenericFunctor> item(uZ::FunctionPtrFunctor::create([&] { ranOn = self(); }));
  handOffEvent(item, "somefile", 42);
  ASSERT_TRUE(waitFor([&] { return ranOn.load() != 0; }));
  EXPECT_EQ(ranOn.load(), context->getExecutionThread()->getThreadID());
  const auto lines = log_.take();
  ASSERT_EQ(lines.size(), 1u);
  // No hook is needed to learn the address here: the test holds its own reference, so the item is
  // still alive when its address is compared.
  EXPECT_EQ(lines[0].text.stringUTF8(), "Adding Functor " + hex32(item.get()) + " to thread queue.");
  EXPECT_EQ(lines[0].sourceFile, "somefile");
  EXPECT_EQ(lines[0].line, 42);
}

}  // namespace
}  // namespace hosttest
