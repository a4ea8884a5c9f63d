// The application host: the wrapping rule, init and the queries, a host-like sequence of
// notifications, and the input events of views.
#include <gtest/gtest.h>

#include <algorithm>

#include "hostfixture.h"
#include "private_files/yvview3dimpl.h"
#include "private_files/yvview3doffscreenimpl.h"
#include "private_files/yvviewimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/version.h"
#include "yvapphosteventlistener.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"
#include "yvview3d.h"
#include "yvview3doffscreen.h"
#include "yvvieweventlistener.h"
#include "yvworkspaceeventlistener.h"

namespace hosttest {
namespace {

using Type = BaseWindowDef::ViewerType;
using Role = BaseWindowDef::ViewerRole;

// Each row gives a viewer's type, role, 3D flag and off-screen flag with the class expected to
// wrap it. The table pins down that the off-screen class goes only to the standard role: a
// correspondence viewer gets a plain YVView3d with view type 1, off screen or not. The type alone
// is not enough either, since the last row has the 3D type but is no 3D viewer and must stay
// unwrapped.
TEST_F(HostTest, WrappingRule) {
  struct Case {
    Type type;
    Role role;
    bool is3d;
    bool offScreen;
    const uZClass* wrapper;  // null: not wrapped
    // Compared only for wrapped rows; the loop leaves before reading it when wrapper is null, so
    // the 0 in those rows expects nothing.
    int viewType;
  };
  const Case cases[] = {
      {BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard, true, false, YVView3d::Class(), 0},
      {BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard, true, true, YVView3dOffScreen::Class(), 3},
      {BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleCorrespondence, true, false, YVView3d::Class(), 1},
      {BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleCorrespondence, true, true, YVView3d::Class(), 1},
      {BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRolePreview, true, false, nullptr, 0},
      {BaseWindowDef::ViewerType2d, BaseWindowDef::ViewerRoleStandard, true, false, nullptr, 0},
      {BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard, false, false, nullptr, 0},  // not a 3D viewer
  };
  std::vector<SmartPtr<uZ::BaseViewer>> viewers;
  // openViewer takes offScreen before is3d, the reverse of the order in Case. Both are bool, so a
  // swap would compile and quietly test other rows.
  for (const Case& c : cases) viewers.push_back(openViewer(c.type, c.role, c.offScreen, c.is3d));
  // Half are there at init, the others come with the view-opened notification.
  const std::size_t half = viewers.size() / 2;
  // With 7 rows half is 3: viewers 0 to 2 are open while init runs, 3 to 6 are closed first and
  // reach the host through informViewOpened. Both ways in must apply the same rule, so the checks
  // below don't tell them apart.
  for (std::size_t i = half; i < viewers.size(); ++i) viewers[i]->close();
  impl_->init(host_.get(), nullptr);
  for (std::size_t i = half; i < viewers.size(); ++i) impl_->informViewOpened(*viewers[i]);

  for (std::size_t i = 0; i < viewers.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    YVAppHost::YVAppHostImpl::ViewEntry e = impl_->findView(viewers[i].get());
    if (!c.wrapper) {
      EXPECT_FALSE(e.view);
      // A viewer that is not wrapped must not get an input handler either, or its input would be
      // raised for a view that does not exist.
      EXPECT_EQ(viewers[i]->appHandlerCount(), 0u);
      continue;
    }
    ASSERT_TRUE(e.view);
    EXPECT_EQ(e.view->getClassType(), c.wrapper);
    EXPECT_EQ(e.impl->getViewType(), c.viewType);
    EXPECT_EQ(e.impl->getViewer(), viewers[i].get());
    EXPECT_EQ(e.impl->getOwner(), e.view.get());
    auto* impl3d = static_cast<YVView3d::YVView3dImpl*>(e.impl);  // every wrapper is a 3D view
    EXPECT_EQ(impl3d->getView3d(), viewers[i].get());
    EXPECT_EQ(impl3d->getOwner3d(), e.view.get());
    // The downcast is allowed only for this exact class. The off-screen correspondence row has a
    // plain YVView3dImpl behind it, and casting that would be undefined behaviour.
    if (c.wrapper == YVView3dOffScreen::Class()) {
      EXPECT_EQ(static_cast<YVView3dOffScreen::YVView3dOffScreenImpl*>(e.impl)->getOwnerOffScreen(), e.view.get());
    }
    EXPECT_EQ(viewers[i]->appHandlerCount(), 1u);  // the input handler is registered
  }
  EXPECT_FALSE(impl_->getWorkspace());  // init without a context
}

TEST_F(HostTest, QueriesAndStatusText) {
  EXPECT_STREQ(host_->getAPIVersion().stringValue(), L"1.1.0.0.0");
  // Ties the literal above to the library's own version object, so a change of the API version has
  // to be made in both places.
  EXPECT_STREQ(host_->getAPIVersion().stringValue(), uZ::version.getApiVersion().getReleaseNumbers().stringValue());

  SmartPtr<uZ::BaseViewer> a = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  SmartPtr<uZ::BaseViewer> skipped = openViewer(BaseWindowDef::ViewerType2d, BaseWindowDef::ViewerRoleStandard);
  SmartPtr<uZ::BaseViewer> b = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleCorrespondence);

  // No views yet: the app's array stays as it was.
  YVArray<SmartPtr<YVView>> views(2);
  host_->getViewers(views);
  EXPECT_EQ(views.size(), 2u);
  EXPECT_FALSE(views[0]);

  SmartPtr<ModelContext> c1 = newContext(0, false, false), c2 = newContext(0, false, false);
  impl_->init(host_.get(), c1);
  // The second context comes in by notification, so the host has two workspaces to choose from
  // when getWorkspace is asked.
  impl_->onWorkspaceOpened(*c2);
  host_->getViewers(views);
  // Three viewers are open but only two are wrapped; the 2D one must not leave an empty slot in
  // the array.
  ASSERT_EQ(views.size(), 2u);
  // The array follows the address order of the viewers, not the order of opening, and addresses
  // differ from run to run. std::less gives a total order even for unrelated pointers, which the
  // plain < operator does not promise.
  const bool aFirst = std::less<const void*>{}(a.get(), b.get());
  EXPECT_EQ(views[0], impl_->findView(aFirst ? a.get() : b.get()).view);
  EXPECT_EQ(views[1], impl_->findView(aFirst ? b.get() : a.get()).view);

  // The workspace of the lower context address.
  const bool c1First = std::less<const void*>{}(c1.get(), c2.get());
  EXPECT_EQ(host_->getWorkspace(), impl_->findWorkspace(c1First ? c1 : c2).workspace);

  EXPECT_FALSE(host_->getActiveViewer());
  ASSERT_TRUE(b->makeActiveViewer());
  EXPECT_EQ(host_->getActiveViewer(), impl_->findView(b.get()).view);
  // An active viewer without a wrapper gives a null view. The query must not go on answering with
  // b, which was active before.
  ASSERT_TRUE(skipped->makeActiveViewer());
  EXPECT_FALSE(host_->getActiveViewer());

  host_->setStatusText(L"Measuring");
  EXPECT_STREQ(hostApp_->getStatusText().stringValue(), L"Measuring");
  models_->rmApp(hostApp_.get());
  // The text goes nowhere while no host application is registered, and it is not kept for later:
  // once the application is added again, it still shows the earlier text.
  host_->setStatusText(L"nobody hears this");  // without a host application: nothing
  models_->addApp(hostApp_.get(), true);
  EXPECT_STREQ(hostApp_->getStatusText().stringValue(), L"Measuring");
}

// An app's listeners, as an app would write them.
struct AppSide {
  // One journal for all three listeners, so that calls on the view, the workspace and the host end
  // up in a single order. The listeners hold it by reference and must not be called once this
  // object is gone.
  Journal journal;
  struct HostListener final : YVAppHostEventListener {
    explicit HostListener(Journal& j) : j(j) {}
    // Records the thread that makes the call and the address of the event, which lets the test
    // check where an event was delivered and whether two listeners got the same object.
    void note(const char* what, const SmartPtr<YVEvent>& e) {
      j.add({what, e->getClassType(), e->getKind(), self(), e.get(), sourceOf(e), e->isConsumed()});
    }
    void onViewOpened(const SmartPtr<YVViewEvent>& e) override { note("host: view opened", SmartPtr<YVEvent>(e.get())); }
    void onViewClosed(const SmartPtr<YVViewEvent>& e) override { note("host: view closed", SmartPtr<YVEvent>(e.get())); }
    void onActiveViewChanged(const SmartPtr<YVViewEvent>& e) override {
      note("host: active view", SmartPtr<YVEvent>(e.get()));
    }
    void onWorkspaceOpened(const SmartPtr<YVWorkspaceEvent>& e) override {
      note("host: workspace opened", SmartPtr<YVEvent>(e.get()));
    }
    void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>& e) override {
      note("host: workspace closed", SmartPtr<YVEvent>(e.get()));
    }
    Journal& j;
  };
  // Looks at the view's impl from inside the handler, because a check made after the close could
  // not tell whether the viewer was dropped before or after the listeners were called.
  struct ViewListener final : YVViewEventListener {
    explicit ViewListener(Journal& j) : j(j) {}
    void onViewDestroyed(const SmartPtr<YVViewEvent>& e) override {
      // The view forgot its viewer before anyone heard of the close.
      viewerGone = e->getView() && impl && impl->getViewer() == nullptr;
      j.add({"view: closed", e->getClassType(), e->getKind(), self(), e.get(), e->getView().get(), e->isConsumed()});
    }
    Journal& j;
    YVView::YVViewImpl* impl = nullptr;
    bool viewerGone = false;
  };
  struct WorkspaceListener final : YVWorkspaceEventListener {
    explicit WorkspaceListener(Journal& j) : j(j) {}
    void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>& e) override {
      // The same check for the workspace: by the time a listener hears of the close, the impl must
      // already have let go of its model context.
      contextGone = impl && !impl->getModelContext();
      j.add({"workspace: closed", e->getClassType(), e->getKind(), self(), e.get(), e->getWorkspace().get(),
             e->isConsumed()});
    }
    Journal& j;
    YVWorkspace::YVWorkspaceImpl* impl = nullptr;
    bool contextGone = false;
  };
};

struct Sequence {
  const char* name;
  bool executionThread;  // false: no current context, everything synchronous
};

class HostLike : public HostTest, public ::testing::WithParamInterface<Sequence> {};

// Runs one sequence of open, change and close twice, with synchronous delivery and through an
// execution thread, and expects the same seven notes in the same order. Only the thread on which
// the listeners run may differ.
TEST_P(HostLike, ViewsAndWorkspaceOpenChangeAndClose) {
  const bool exec = GetParam().executionThread;
  SmartPtr<ModelContext> current = exec ? newContext(ModelContext::StateOpen, true) : SmartPtr<ModelContext>();
  // Not made current, so it serves only as the workspace being opened and closed. How events are
  // delivered depends on the current context alone, and making this one current would spoil the
  // synchronous run.
  SmartPtr<ModelContext> workspaceContext = newContext(ModelContext::StateOpen, false, false);
  AppSide app;
  SmartPtr<AppSide::HostListener> hostListener(new AppSide::HostListener(app.journal));
  impl_->init(host_.get(), nullptr);
  host_->addEventListener(SmartPtr<YVEventListener>(hostListener.get()));

  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  impl_->informViewOpened(*viewer);
  impl_->informActiveViewChanged(*viewer);
  impl_->onWorkspaceOpened(*workspaceContext);
  // With an execution thread the notifications can return before the listener has run, so the
  // three notes are awaited before the sequence goes on.
  ASSERT_TRUE(app.journal.waitForSize(3));

  // Both entries are fetched before the close removes them from the host. The copies keep the view
  // and the workspace alive for the listeners' impl pointers and for the source checks at the end.
  YVAppHost::YVAppHostImpl::ViewEntry view = impl_->findView(viewer.get());
  YVAppHost::YVAppHostImpl::WorkspaceEntry ws = impl_->findWorkspace(workspaceContext);
  ASSERT_TRUE(view.view && ws.workspace);
  SmartPtr<AppSide::ViewListener> viewListener(new AppSide::ViewListener(app.journal));
  // Set before the listener is registered, so that no event can find it null.
  viewListener->impl = view.impl;
  view.view->addEventListener(SmartPtr<YVEventListener>(viewListener.get()));
  SmartPtr<AppSide::WorkspaceListener> wsListener(new AppSide::WorkspaceListener(app.journal));
  wsListener->impl = ws.impl;
  ws.workspace->addEventListener(SmartPtr<YVEventListener>(wsListener.get()));

  impl_->informViewClosed(*viewer);
  impl_->onWorkspaceClosed(*workspaceContext);
  // Three notes from before plus two for each close, one from the object's own listener and one
  // from the host's: 3 + 2 + 2 = 7.
  ASSERT_TRUE(app.journal.waitForSize(7));
  // The seventh note is written from inside a listener, so its delivery may still be under way
  // when the journal reaches that size. This waits for the call itself to end.
  ASSERT_TRUE(impl_->waitForEventsInFlight(5000));

  const auto seen = app.journal.all();
  std::vector<std::string> order;
  for (const auto& s : seen) order.push_back(s.who);
  // Synchronous, or one execution thread: the order of the notifications.
  EXPECT_EQ(order, (std::vector<std::string>{"host: view opened", "host: active view", "host: workspace opened",
                                             "view: closed", "host: view closed", "workspace: closed",
                                             "host: workspace closed"}));
  const DWORD expected = exec ? current->getExecutionThread()->getThreadID() : self();
  for (const auto& s : seen) EXPECT_EQ(s.thread, expected) << s.who;
  EXPECT_EQ(seen[0].source, view.view.get());
  // A close raises one event object that goes first to the view's listeners and then to the
  // host's, so a consumed mark set by the former is seen by the latter. The workspace close below
  // works the same way.
  EXPECT_EQ(seen[3].event, seen[4].event);
  EXPECT_EQ(seen[5].event, seen[6].event);
  EXPECT_EQ(seen[5].source, ws.workspace.get());
  EXPECT_TRUE(viewListener->viewerGone);
  EXPECT_EQ(viewer->appHandlerCount(), 0u);  // the input handler left with the close
  EXPECT_TRUE(wsListener->contextGone);
  // Once closed, neither has an entry any more, although the test still holds the view and the
  // workspace themselves.
  EXPECT_FALSE(impl_->findView(viewer.get()).view);
  EXPECT_FALSE(impl_->findWorkspace(workspaceContext).workspace);
}

// The last argument makes Sequence::name part of the test's name. gtest accepts only letters,
// digits and underscores there, so a name with a space would be rejected.
INSTANTIATE_TEST_SUITE_P(Delivery, HostLike,
                         ::testing::Values(Sequence{"synchronous", false}, Sequence{"executionThread", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The closed view's listeners consume the event: the host's dispatch then reaches only its
// first listener.
TEST_F(HostTest, ConsumedOnTheViewStaysConsumedForTheHost) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  impl_->init(host_.get(), nullptr);
  Journal journal;
  SmartPtr<RecordingListener> onView(new RecordingListener(journal, "view", true));
  SmartPtr<RecordingListener> h1(new RecordingListener(journal, "")), h2(new RecordingListener(journal, ""));
  // A dispatcher calls its listeners in address order, whatever the order of adding. The two are
  // therefore sorted first and named afterwards, so that "host first" is the one called first.
  if (std::less<const void*>{}(h2.get(), h1.get())) std::swap(h1, h2);
  h1->who = "host first";
  h2->who = "host second";
  impl_->findView(viewer.get()).view->addEventListener(SmartPtr<YVEventListener>(onView.get()));
  host_->addEventListener(SmartPtr<YVEventListener>(h1.get()));
  host_->addEventListener(SmartPtr<YVEventListener>(h2.get()));
  impl_->informViewClosed(*viewer);
  const auto seen = journal.all();
  // Two notes for three listeners. The mark from the view's listener does not keep the event from
  // the host's first listener, but it stops the dispatch before the second. No wait is needed,
  // since without a current context delivery is synchronous.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].who, "view");
  EXPECT_EQ(seen[1].who, "host first");
  EXPECT_TRUE(seen[1].consumedBefore);
}

// A view opened again for a viewer it wraps: the view it replaces lets go of its listeners
// and leaves the viewer's input at once (deinit no longer reaches it). Its listener that
// holds it used to keep it, and its input handler, alive for good.
TEST_F(HostTest, AViewOpenedAgainLetsGoOfTheViewItReplaces) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  impl_->init(host_.get(), nullptr);
  YVAppHost::YVAppHostImpl::ViewEntry first = impl_->findView(viewer.get());
  // A reference of the test's own, so that the count can still be read after the host has dropped
  // the view.
  SmartPtr<YVView::YVViewImpl> firstImpl(first.impl);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "first"));
  // Closes a ring: the view holds the listener, the listener its action, and the action the view.
  // Only the view letting go of its listeners can break it.
  listener->action = [held = first.view](const SmartPtr<YVEvent>&) {};  // the app keeps its view
  first.view->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  // The test gives up its references to the listener and, below, to the view, so that nothing but
  // the ring and the host keeps them.
  listener.reset();
  first = {};

  impl_->informViewOpened(*viewer);
  EXPECT_NE(impl_->findView(viewer.get()).impl, firstImpl.get());
  EXPECT_EQ(firstImpl->refCount(), 1);  // the test's own reference only
  // One handler, not two: the replaced view's handler is gone and the new view's is in place. The
  // mouse move that follows would otherwise still reach the old listener and leave a note.
  EXPECT_EQ(viewer->appHandlerCount(), 1u);
  viewer->inputMouseMove(0, POINT{});
  EXPECT_EQ(journal.size(), 0u);
}

TEST_F(HostTest, ReopeningAViewOrWorkspaceReplacesItsEntry) {
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  SmartPtr<ModelContext> context = newContext(0, false, false);
  impl_->init(host_.get(), context);
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "host"));
  host_->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  // Held until the end of the test, so that the new view cannot be created at the same address and
  // make the comparison below meaningless. The same goes for the first workspace.
  SmartPtr<YVView> firstView = impl_->findView(viewer.get()).view;
  SmartPtr<YVWorkspace> firstWorkspace = impl_->findWorkspace(context).workspace;
  impl_->informViewOpened(*viewer);
  impl_->onWorkspaceOpened(*context);
  SmartPtr<YVView> secondView = impl_->findView(viewer.get()).view;
  SmartPtr<YVWorkspace> secondWorkspace = impl_->findWorkspace(context).workspace;
  EXPECT_NE(secondView, firstView);
  EXPECT_NE(secondWorkspace, firstWorkspace);
  const auto seen = journal.all();
  // Exactly one event for each reopening, with the new object as its source. The objects being
  // replaced raise no closing event of their own.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].source, secondView.get());
  EXPECT_EQ(seen[1].source, secondWorkspace.get());
  // Notifications for what has no entry do nothing.
  SmartPtr<uZ::BaseViewer> other = openViewer(BaseWindowDef::ViewerType2d, BaseWindowDef::ViewerRoleStandard);
  impl_->informViewOpened(*other);
  impl_->informActiveViewChanged(*other);
  impl_->informViewClosed(*other);
  impl_->onWorkspaceClosed(*newContext(0, false, false));
  EXPECT_EQ(journal.size(), 2u);
}

// Input in a view: raised at once on the thread that delivers it, answered with the
// consumed flag.
TEST_F(HostTest, InputBecomesEventsOnTheViewersThread) {
  // One way of giving input and the event it must become. The kind numbers start again at 0 in
  // each event class, so button down, wheel and key down all have kind 0 and only the class tells
  // them apart.
  struct Input {
    const char* name;
    std::function<bool(uZ::BaseViewer&)> give;
    const uZClass* cls;
    int kind;
  };
  // One coordinate is negative, so that a position squeezed through an unsigned type on its way
  // would show.
  const POINT p{11, -4};
  const Input inputs[] = {
      {"lbdown", [&](uZ::BaseViewer& v) { return v.inputLButtonDown(1, p); }, YVMouseEvent::Class(), 0},
      {"lbup", [&](uZ::BaseViewer& v) { return v.inputLButtonUp(1, p); }, YVMouseEvent::Class(), 1},
      {"lbdbl", [&](uZ::BaseViewer& v) { return v.inputLButtonDblClk(1, p); }, YVMouseEvent::Class(), 2},
      {"rbdown", [&](uZ::BaseViewer& v) { return v.inputRButtonDown(1, p); }, YVMouseEvent::Class(), 3},
      {"rbup", [&](uZ::BaseViewer& v) { return v.inputRButtonUp(1, p); }, YVMouseEvent::Class(), 4},
      {"mbdown", [&](uZ::BaseViewer& v) { return v.inputMButtonDown(1, p); }, YVMouseEvent::Class(), 5},
      {"mbup", [&](uZ::BaseViewer& v) { return v.inputMButtonUp(1, p); }, YVMouseEvent::Class(), 6},
      {"move", [&](uZ::BaseViewer& v) { return v.inputMouseMove(1, p); }, YVMouseEvent::Class(), 7},
      {"wheel", [&](uZ::BaseViewer& v) { return v.inputMouseWheel(1, -120, p); }, YVMouseWheelEvent::Class(), 0},
      {"keydown", [&](uZ::BaseViewer& v) { return v.inputKeyDown(65, 3, 1); }, YVKeyEvent::Class(), 0},
      {"keyup", [&](uZ::BaseViewer& v) { return v.inputKeyUp(65, 3, 1); }, YVKeyEvent::Class(), 1},
  };
  SmartPtr<uZ::BaseViewer> viewer = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  newContext(ModelContext::StateOpen, true);  // input is never handed off, whatever the context allows
  impl_->init(host_.get(), nullptr);
  YVAppHost::YVAppHostImpl::ViewEntry view = impl_->findView(viewer.get());
  Journal journal;
  SmartPtr<RecordingListener> listener(new RecordingListener(journal, "view"));
  std::vector<SmartPtr<YVEvent>> events;
  // Keeps a reference to each event, so that its fields can be read after the delivery has ended.
  listener->action = [&](const SmartPtr<YVEvent>& e) { events.push_back(e); };

  // No listener: not handled.
  EXPECT_FALSE(viewer->inputLButtonDown(0, p));
  view.view->addEventListener(SmartPtr<YVEventListener>(listener.get()));
  for (bool consume : {false, true}) {
    listener->consume = consume;
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(in.name) + (consume ? " consumed" : ""));
      journal.clear();
      events.clear();
      // Starts as the opposite of the expected answer, so an input call that never assigned it
      // would fail the check.
      bool handled = !consume;
      DWORD viewerThread = 0;
      // The input comes from a thread that is neither the test's nor the context's execution
      // thread, so the thread noted by the listener shows that the event was raised right where
      // the input arrived. The join comes before any of the results are read.
      std::thread input([&] {
        viewerThread = self();
        handled = in.give(*viewer);
      });
      input.join();
      EXPECT_EQ(handled, consume);
      const auto seen = journal.all();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].thread, viewerThread);
      EXPECT_EQ(seen[0].cls, in.cls);
      EXPECT_EQ(seen[0].kind, in.kind);
      EXPECT_EQ(seen[0].source, view.view.get());
      ASSERT_EQ(events.size(), 1u);
      EXPECT_TRUE(events[0]->isInputEvent());
      if (in.cls == YVKeyEvent::Class()) {
        auto* key = static_cast<YVKeyEvent*>(events[0].get());
        EXPECT_EQ(key->getKeyCode(), 65u);
        EXPECT_EQ(key->getRepeatCount(), 3u);
        EXPECT_EQ(key->getFlags(), 1u);
      } else {
        // The wheel event derives from the mouse event, so this cast holds for both, and only the
        // delta needs the more exact class.
        auto* mouse = static_cast<YVMouseEvent*>(events[0].get());
        EXPECT_EQ(mouse->getFlags(), 1u);
        EXPECT_EQ(mouse->getPosition().x, 11);
        EXPECT_EQ(mouse->getPosition().y, -4);
        if (in.cls == YVMouseWheelEvent::Class()) {
          EXPECT_EQ(static_cast<YVMouseWheelEvent*>(events[0].get())->getDelta(), -120);
        }
      }
    }
  }
  EXPECT_TRUE(logLines("").empty());
}

}  // namespace
}  // namespace hosttest
