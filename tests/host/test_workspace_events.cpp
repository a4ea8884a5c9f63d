// Selection events from the model's root, and the task-manager propagators of wrapped
// workspaces.
#include <gtest/gtest.h>

#include "attributes/attr.h"
#include "host/taskmanagereventpropagator.h"
#include "hostfixture.h"
#include "platform/callgate.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/attrstrings.h"
#include "uzlib/object.h"
#include "uzlib/taskmanager.h"
#include "yvworkspaceevent.h"

namespace hosttest {
namespace {

using uZ::AttrStrings;

void announce(const SmartPtr<ModelContext>& context, const SmartPtr<uZ::RootObject>& root, unsigned what) {
  uZ::AllocMain lock(true, context);  // whoever changes the model holds its lock
  root->announceChange(what);
}

// Observers of the task manager's task notice that are task-manager propagators.
int propagatorsOn(const SmartPtr<ModelContext>& context) {
  uZ::AllocMain lock(true, context);
  uZ::Attribute* notice =
      context->getJobManagerInterface()->getTaskManager()->getAttribute(uZ::TaskManager::TaskNoticeToken);
  if (!notice->getParams()) return 0;
  int n = 0;
  for (const auto& e : notice->getParams()->changed.entries())
    if (e.observer->getClassType() == TaskManagerEventPropagator::Class()) ++n;
  return n;
}

TEST_F(HostTest, SelectionChangesBecomeWorkspaceEvents) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateOpen, false, false);  // not current: synchronous
  impl_->init(host_.get(), context);
  YVAppHost::YVAppHostImpl::WorkspaceEntry ws = impl_->findWorkspace(context);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "workspace"));
  ws.workspace->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  SmartPtr<uZ::RootObject> root = context->root();

  struct Case {
    unsigned notice;
    int kind;  // -1: no event
  };
  for (const Case& c : {Case{AttrStrings::ObjectSelectionChanged, 2}, Case{AttrStrings::PointSelectionChanged, 3},
                        Case{AttrStrings::TaskAdded, -1}, Case{AttrStrings::NoToken, -1}}) {
    SCOPED_TRACE(c.notice);
    journal.clear();
    announce(context, root, c.notice);
    const auto seen = journal.all();  // synchronous: before announce returned
    if (c.kind < 0) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cls, YVWorkspaceEvent::Class());
    EXPECT_EQ(seen[0].kind, c.kind);
    EXPECT_EQ(seen[0].thread, self());
    EXPECT_EQ(seen[0].source, ws.workspace.get());
  }

  // The model gets a new root: the workspace follows it.
  SmartPtr<uZ::RootObject> newRoot(new uZ::RootObject());
  context->setRoot(newRoot);
  announce(context, root, AttrStrings::RootChanged);
  journal.clear();
  announce(context, root, AttrStrings::ObjectSelectionChanged);  // the old root is no longer observed
  announce(context, newRoot, AttrStrings::PointSelectionChanged);
  auto seen = journal.all();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, 3);

  // Closed: the closed event, then no more selection events.
  journal.clear();
  impl_->onWorkspaceClosed(*context);
  announce(context, newRoot, AttrStrings::ObjectSelectionChanged);
  seen = journal.all();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, YVWorkspaceEvent::WORKSPACE_CLOSED);
}

TEST_F(HostTest, SelectionEventsFollowTheHandOff) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateOpen, true);  // current, with an execution thread
  impl_->init(host_.get(), context);
  YVAppHost::YVAppHostImpl::WorkspaceEntry ws = impl_->findWorkspace(context);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "workspace"));
  ws.workspace->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  for (int i = 0; i < 5; ++i)
    announce(context, context->root(), i % 2 ? AttrStrings::PointSelectionChanged : AttrStrings::ObjectSelectionChanged);
  ASSERT_TRUE(journal.waitForSize(5));
  ASSERT_TRUE(impl_->waitForEventsInFlight(5000));
  const auto seen = journal.all();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(seen[i].kind, i % 2 ? 3 : 2);  // queued in the order raised
    EXPECT_EQ(seen[i].thread, context->getExecutionThread()->getThreadID());
  }
  const auto lines = logLines("Adding Functor ");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].sourceFile, "yvworkspaceimpl");
  EXPECT_EQ(lines[0].line, 524);
  EXPECT_EQ(lines[1].line, 563);
}

// A selection change announced without the model lock runs its listeners on the
// announcing thread with no lock held. Closing the workspace meanwhile waits for that call,
// and must not hold the model lock while it does: the listener may take it.
TEST_F(HostTest, ClosingWaitsForASelectionListenerOutsideTheModelLock) {
  SmartPtr<ModelContext> context = newContext(ModelContext::StateOpen, false, false);  // not current: synchronous
  impl_->init(host_.get(), context);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "workspace"));
  std::atomic<bool> inListener{false}, closing{false}, closeWaited{false}, gotLock{false};
  listener->action = [&](const SmartPtr<YVEvent>& event) {
    if (event->getKind() != YVWorkspaceEvent::OBJECT_SELECTION_CHANGED) return;  // not the closed event
    inListener = true;
    waitFor([&] { return closing.load(); });
    closeWaited = waitFor([] { return yvplatform::CallGate::drainsWaiting() > 0; });  // the close waits for this call
    gotLock = waitFor([&] { return uZ::AllocMain(true, context, uZ::AllocMain::Wait::Try).isLocked(); }, 2000ms);
  };
  impl_->findWorkspace(context).workspace->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  std::thread changer([&] { context->root()->announceChange(AttrStrings::ObjectSelectionChanged); });
  ASSERT_TRUE(waitFor([&] { return inListener.load(); }));
  closing = true;
  impl_->onWorkspaceClosed(*context);
  changer.join();
  EXPECT_TRUE(closeWaited.load());
  EXPECT_TRUE(gotLock.load());
}

// One propagator per wrapped workspace; closing or reopening detaches the one that goes,
// deinit detaches the rest.
TEST_F(HostTest, TaskManagerPropagatorsAreDetachedWhenTheyGo) {
  SmartPtr<ModelContext> a = newContext(0, false, false), b = newContext(0, false, false);
  impl_->init(host_.get(), a);
  EXPECT_EQ(propagatorsOn(a), 1);
  impl_->onWorkspaceOpened(*a);  // opened again: the former workspace's propagator goes
  EXPECT_EQ(propagatorsOn(a), 1);
  impl_->onWorkspaceOpened(*b);
  EXPECT_EQ(propagatorsOn(b), 1);
  impl_->onWorkspaceClosed(*a);
  EXPECT_EQ(propagatorsOn(a), 0);
  EXPECT_EQ(propagatorsOn(b), 1);
  impl_->deinit();
  EXPECT_EQ(propagatorsOn(b), 0);

  // A propagator's own life: attach observes, detach stops and lets the workspace go.
  SmartPtr<YVWorkspace::YVWorkspaceImpl> wsImpl(new YVWorkspace::YVWorkspaceImpl(b));
  const auto refs = wsImpl->refCount();
  SmartPtr<TaskManagerEventPropagator> p(new TaskManagerEventPropagator(wsImpl));
  p->detach();  // never attached: nothing
  EXPECT_EQ(wsImpl->refCount(), refs + 1);
  p->attach(nullptr);
  EXPECT_FALSE(p->isObserving());
  p->attach(impl_.get());
  EXPECT_TRUE(p->isObserving());
  EXPECT_EQ(propagatorsOn(b), 1);
  p->detach();
  EXPECT_FALSE(p->isObserving());
  EXPECT_EQ(propagatorsOn(b), 0);
  EXPECT_EQ(wsImpl->refCount(), refs);
}

// The task manager is changed under its model lock on another thread while workspaces
// open and close: propagators come and go under that lock too (ThreadSanitizer checks).
TEST_F(HostTest, PropagatorsComeAndGoUnderTheModelLock) {
  SmartPtr<ModelContext> context = newContext(0, false, false);
  impl_->init(host_.get(), nullptr);
  auto* notice = static_cast<uZ::Attr<String>*>(
      context->getJobManagerInterface()->getTaskManager()->getAttribute(uZ::TaskManager::TaskNoticeToken));
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    while (!stop) {
      uZ::AllocMain lock(true, context);
      notice->setValue(L"busy", nullptr, nullptr);
    }
  });
  for (int i = 0; i < 200; ++i) {
    impl_->onWorkspaceOpened(*context);
    if (i % 2 == 0) impl_->onWorkspaceClosed(*context);
  }
  stop = true;
  changer.join();
  EXPECT_EQ(propagatorsOn(context), 1);
}

// A workspace reported opened again for a context the host already wraps: the new wrapper
// takes over, and the one it replaces lets go of its listeners and its context at once.
// An app's listener that holds its workspace (a cycle only deinit breaks, and deinit no
// longer reaches a replaced wrapper) used to keep that wrapper and the context for good.
TEST_F(HostTest, AWorkspaceOpenedAgainLetsGoOfTheWrapperItReplaces) {
  SmartPtr<ModelContext> context = newContext(0, false, false);
  impl_->init(host_.get(), context);
  SmartPtr<YVWorkspace> first = impl_->findWorkspace(context).workspace;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> firstImpl = first->getImpl();
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "first"));
  listener->action = [held = first](const SmartPtr<YVEvent>&) {};  // the app keeps its workspace
  first->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  listener.reset();
  first.reset();

  impl_->onWorkspaceOpened(*context);
  SmartPtr<YVWorkspace> second = impl_->findWorkspace(context).workspace;
  EXPECT_NE(second->getImpl(), firstImpl);
  EXPECT_EQ(firstImpl->refCount(), 1);  // the test's own reference only
  EXPECT_FALSE(firstImpl->getModelContext());
  EXPECT_EQ(propagatorsOn(context), 1);
  // Selection changes reach the new wrapper's listeners only.
  SmartPtr<RecordingListener> secondListener(new RecordingListener(journal, "second"));
  second->addEventListener(SmartPtr<YVEventListener>(secondListener.get()));
  announce(context, context->root(), AttrStrings::ObjectSelectionChanged);
  const auto seen = journal.all();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].who, "second");
}
}  // namespace
}  // namespace hosttest
