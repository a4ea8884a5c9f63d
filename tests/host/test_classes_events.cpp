// Registered classes of the host, the events' fields and the view listener's routing.
#include <gtest/gtest.h>

#include <string>

#include "host/taskmanagereventpropagator.h"
#include "hostfixture.h"
#include "private_files/yvview3dimpl.h"
#include "private_files/yvview3doffscreenimpl.h"
#include "private_files/yvviewimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/observer.h"
#include "yvapphosteventlistener.h"
#include "yvbase/module.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"
#include "yvtask.h"
#include "yvtaskevent.h"
#include "yvview3d.h"
#include "yvview3doffscreen.h"
#include "yvvieweventlistener.h"
#include "yvworkspaceeventlistener.h"

namespace hosttest {
namespace {

struct Row {
  const uZClass* cls;
  const wchar_t* name;
  const uZClass* parent;
};

// Checks the registered class tree row by row: name, parent, module and lookup by name. A class
// added to the interfaces needs its own row here, as nothing in the test finds missing ones.
TEST(Registration, NamesAndParents) {
  const Row rows[] = {
      {YVAppHost::Class(), L"YVAppHost", BaseNode::Class()},
      {YVAppHost::YVAppHostImpl::Class(), L"YVAppHost::YVAppHostImpl", YVEventDispatcher::YVEventDispatcherImpl::Class()},
      {YVEventDispatcher::Class(), L"YVEventDispatcher", BaseNode::Class()},
      {YVEventDispatcher::YVEventDispatcherImpl::Class(), L"YVEventDispatcher::YVEventDispatcherImpl", BaseNode::Class()},
      {YVEvent::Class(), L"YVEvent", BaseNode::Class()},
      {YVViewEvent::Class(), L"YVViewEvent", YVEvent::Class()},
      {YVKeyEvent::Class(), L"YVKeyEvent", YVViewEvent::Class()},
      {YVMouseEvent::Class(), L"YVMouseEvent", YVViewEvent::Class()},
      {YVMouseWheelEvent::Class(), L"YVMouseWheelEvent", YVMouseEvent::Class()},
      {YVTaskEvent::Class(), L"YVTaskEvent", YVEvent::Class()},
      {YVWorkspaceEvent::Class(), L"YVWorkspaceEvent", YVEvent::Class()},
      {YVEventListener::Class(), L"YVEventListener", BaseNode::Class()},
      {YVAppHostEventListener::Class(), L"YVAppHostEventListener", YVEventListener::Class()},
      {YVViewEventListener::Class(), L"YVViewEventListener", YVEventListener::Class()},
      {YVWorkspaceEventListener::Class(), L"YVWorkspaceEventListener", YVEventListener::Class()},
      {TaskManagerEventPropagator::Class(), L"TaskManagerEventPropagator", uZ::Observer::Class()},
      {YVTask::Class(), L"YVTask", BaseNode::Class()},
      {YVView::Class(), L"YVView", YVEventDispatcher::Class()},
      {YVView::YVViewImpl::Class(), L"YVView::YVViewImpl", YVEventDispatcher::YVEventDispatcherImpl::Class()},
      {YVView3d::Class(), L"YVView3d", YVView::Class()},
      {YVView3d::YVView3dImpl::Class(), L"YVView3d::YVView3dImpl", YVView::YVViewImpl::Class()},
      {YVView3dOffScreen::Class(), L"YVView3dOffScreen", YVView3d::Class()},
      {YVView3dOffScreen::YVView3dOffScreenImpl::Class(), L"YVView3dOffScreen::YVView3dOffScreenImpl",
       YVView3d::YVView3dImpl::Class()},
      {YVWorkspace::Class(), L"YVWorkspace", YVEventDispatcher::Class()},
      {YVWorkspace::YVWorkspaceImpl::Class(), L"YVWorkspace::YVWorkspaceImpl",
       YVEventDispatcher::YVEventDispatcherImpl::Class()},
  };
  // Taken from one class of the library and then expected of every row, so a class registered with
  // another module, or with none, stands out.
  const Module* interfaces = YVEvent::Class()->getModule();
  ASSERT_NE(interfaces, nullptr);
  EXPECT_TRUE(interfaces->isInitialised());
  for (const Row& r : rows) {
    const std::string name = String(r.name).stringUTF8();
    EXPECT_STREQ(r.cls->getName(), r.name);
    EXPECT_EQ(r.cls->getParent(), r.parent) << name;
    // None of these classes can be instantiated through its class object; the caller has to
    // construct them directly.
    EXPECT_EQ(r.cls->create(), nullptr) << name;
    EXPECT_EQ(r.cls->getModule(), interfaces) << name;  // the interfaces library's Module
    // The lookup must return the very same class object and not an equal one, because classes are
    // compared by pointer throughout.
    EXPECT_EQ(uZClass::find(r.name), r.cls) << name;
  }
  // Derivation reaches across more than one step: wheel event, mouse event, view event.
  EXPECT_TRUE(YVMouseWheelEvent::Class()->isDerivedFrom(YVViewEvent::Class()));
  // The host is registered directly under BaseNode, although its impl is registered under the
  // dispatcher's impl. A class check for YVEventDispatcher therefore accepts views and workspaces
  // but turns the host down.
  EXPECT_FALSE(YVAppHost::Class()->isDerivedFrom(YVEventDispatcher::Class()));
  EXPECT_TRUE(YVAppHost::Class()->isDerivedFrom(BaseNode::Class()));
}

TEST(Events, FieldsKindsAndFlags) {
  SmartPtr<YVEvent> plain(new YVEvent());
  EXPECT_EQ(plain->getKind(), 0);
  EXPECT_FALSE(plain->isInputEvent());
  EXPECT_FALSE(plain->isConsumed());
  plain->setConsumed();
  EXPECT_TRUE(plain->isConsumed());

  // Built by hand and without a host, which is enough for an event that only has to carry its
  // source.
  SmartPtr<YVView> view(new YVView(SmartPtr<YVView::YVViewImpl>(new YVView::YVViewImpl(nullptr, YVView::VIEW_3D))));
  SmartPtr<YVMouseWheelEvent> wheel(new YVMouseWheelEvent(0, view, 0x8u, POINT{-3, 7}, -120));
  EXPECT_TRUE(wheel->isInputEvent());
  EXPECT_EQ(wheel->getFlags(), 0x8u);
  EXPECT_EQ(wheel->getPosition().x, -3);
  EXPECT_EQ(wheel->getPosition().y, 7);
  EXPECT_EQ(static_cast<int>(wheel->getDelta()), -120);
  EXPECT_EQ(wheel->getView(), view);
  // Only the difference counts, since the test and possibly others hold the view too. The event
  // owns one reference, and its end must give back exactly that one.
  const auto before = view->refCount();
  wheel.reset();  // the event lets go of its source
  EXPECT_EQ(view->refCount(), before - 1);

  SmartPtr<YVKeyEvent> key(new YVKeyEvent(YVKeyEvent::KEY_UP, view, 65, 2, 0x1c));
  EXPECT_EQ(key->getKind(), 1);
  EXPECT_TRUE(key->isInputEvent());
  EXPECT_EQ(key->getKeyCode(), 65u);
  EXPECT_EQ(key->getRepeatCount(), 2u);
  EXPECT_EQ(key->getFlags(), 0x1cu);

  // Key and mouse events derive from this class and are input events, but the view event itself is
  // not, so the flag cannot be told from the base class.
  SmartPtr<YVViewEvent> closed(new YVViewEvent(YVViewEvent::VIEW_CLOSED, view));
  EXPECT_FALSE(closed->isInputEvent());
  // An event constructed without arguments has a null workspace, so a handler has to allow for
  // that before using it.
  EXPECT_FALSE(SmartPtr<YVWorkspaceEvent>(new YVWorkspaceEvent())->getWorkspace());
  SmartPtr<YVTask> task(new YVTask(L"Measure"));
  SmartPtr<YVTaskEvent> added(new YVTaskEvent(0, task));
  EXPECT_EQ(added->getTask(), task);
  EXPECT_STREQ(added->getTask()->getName().stringValue(), L"Measure");
}

// The view listener's handlers, each recording its name.
struct SortingListener final : YVViewEventListener {
  // Stays empty until a handler runs, which is how a case that expects none is recognised. A later
  // call overwrites an earlier one.
  std::string last;
  void onViewDestroyed(const SmartPtr<YVViewEvent>&) override { last = "destroyed"; }
  void onLButtonDown(const SmartPtr<YVMouseEvent>&) override { last = "lbdown"; }
  void onLButtonUp(const SmartPtr<YVMouseEvent>&) override { last = "lbup"; }
  void onLButtonDblClk(const SmartPtr<YVMouseEvent>&) override { last = "lbdbl"; }
  void onRButtonDown(const SmartPtr<YVMouseEvent>&) override { last = "rbdown"; }
  void onRButtonUp(const SmartPtr<YVMouseEvent>&) override { last = "rbup"; }
  void onMButtonDown(const SmartPtr<YVMouseEvent>&) override { last = "mbdown"; }
  void onMButtonUp(const SmartPtr<YVMouseEvent>&) override { last = "mbup"; }
  void onMouseMove(const SmartPtr<YVMouseEvent>&) override { last = "move"; }
  void onMouseWheel(const SmartPtr<YVMouseWheelEvent>&) override { last = "wheel"; }
  void onKeyDown(const SmartPtr<YVKeyEvent>&) override { last = "keydown"; }
  void onKeyUp(const SmartPtr<YVKeyEvent>&) override { last = "keyup"; }
};

// An app's own mouse event class.
class AppMouseEvent final : public YVMouseEvent {
 public:
  // Kind 0 is the left button press, so if the listener went by derivation instead of exact class
  // this event would end up in onLButtonDown.
  AppMouseEvent() : YVMouseEvent(0, nullptr, 0, POINT{}) {}
  const uZClass* getClassType() const override { return appClass(); }
  static const uZClass* appClass() {
    // Built on the first call and the same object ever after, as comparing classes by pointer
    // requires. No module is given, unlike for the library's own classes.
    static const uZClass cls(L"AppMouseEvent", YVMouseEvent::Class(), nullptr, ClassVersion{});
    return &cls;
  }
};

// Sends one event of each kind, and for each class one just past its last kind, to a listener and
// checks which handler ran. An unknown kind or a class derived by an app must reach no handler at
// all, not the nearest one.
TEST(ViewEventListener, RoutesByExactClassAndKind) {
  struct Case {
    SmartPtr<YVEvent> event;
    const char* handler;  // "" for none
  };
  // The source is null in all these helpers, as the handlers under test never look at it.
  auto mouse = [](int kind) { return SmartPtr<YVEvent>(new YVMouseEvent(kind, nullptr, 0, POINT{})); };
  auto key = [](int kind) { return SmartPtr<YVEvent>(new YVKeyEvent(kind, nullptr, 0, 0, 0)); };
  auto wheel = [](int kind) { return SmartPtr<YVEvent>(new YVMouseWheelEvent(kind, nullptr, 0, POINT{}, 1)); };
  auto view = [](int kind) { return SmartPtr<YVEvent>(new YVViewEvent(kind, nullptr)); };
  const Case cases[] = {
      {view(1), "destroyed"}, {view(0), ""},       {view(2), ""},       {mouse(0), "lbdown"}, {mouse(1), "lbup"},
      {mouse(2), "lbdbl"},    {mouse(3), "rbdown"}, {mouse(4), "rbup"}, {mouse(5), "mbdown"}, {mouse(6), "mbup"},
      {mouse(7), "move"},     {mouse(8), ""},       {wheel(0), "wheel"}, {wheel(1), ""},      {key(0), "keydown"},
      {key(1), "keyup"},      {key(2), ""},
      {SmartPtr<YVEvent>(new YVWorkspaceEvent(1, nullptr)), ""},
      {SmartPtr<YVEvent>(new AppMouseEvent()), ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A new listener for each case, so that a name left over from the case before cannot pass for
    // a result.
    SmartPtr<SortingListener> listener(new SortingListener());
    listener->handleEvent(c.event);
    EXPECT_EQ(listener->last, c.handler) << "case " << i;
    ++i;
  }
}

TEST(HostAndWorkspaceListeners, SortByClassAndKind) {
  struct HostListener final : YVAppHostEventListener {
    // Appended to and never cleared, so the final string shows the order of the calls as well as
    // any handler that ran twice or without reason.
    std::string seen;
    void onViewOpened(const SmartPtr<YVViewEvent>&) override { seen += "vo "; }
    void onViewClosed(const SmartPtr<YVViewEvent>&) override { seen += "vc "; }
    void onActiveViewChanged(const SmartPtr<YVViewEvent>&) override { seen += "va "; }
    void onWorkspaceOpened(const SmartPtr<YVWorkspaceEvent>&) override { seen += "wo "; }
    void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>&) override { seen += "wc "; }
    void onTaskAdded(const SmartPtr<YVTaskEvent>&) override { seen += "ta "; }
  };
  struct WorkspaceListener final : YVWorkspaceEventListener {
    std::string seen;
    void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>&) override { seen += "wc "; }
    void onObjectSelectionChanged(const SmartPtr<YVWorkspaceEvent>&) override { seen += "os "; }
    void onPointSelectionChanged(const SmartPtr<YVWorkspaceEvent>&) override { seen += "ps "; }
  };
  SmartPtr<HostListener> h(new HostListener());
  SmartPtr<WorkspaceListener> w(new WorkspaceListener());
  // The view kinds 0, 1 and 2 give "vo vc va" on the host, the workspace kinds 0 and 1 give "wo
  // wc" and the task event "ta". The workspace listener answers the workspace kinds 1, 2 and 3
  // with "wc os ps". Kind 1, the close, is the only one that both of them handle.
  const SmartPtr<YVEvent> events[] = {
      SmartPtr<YVEvent>(new YVViewEvent(0, nullptr)),
      SmartPtr<YVEvent>(new YVViewEvent(1, nullptr)),
      SmartPtr<YVEvent>(new YVViewEvent(2, nullptr)),
      SmartPtr<YVEvent>(new YVWorkspaceEvent(0, nullptr)),
      SmartPtr<YVEvent>(new YVWorkspaceEvent(1, nullptr)),
      SmartPtr<YVEvent>(new YVWorkspaceEvent(2, nullptr)),
      SmartPtr<YVEvent>(new YVWorkspaceEvent(3, nullptr)),
      SmartPtr<YVEvent>(new YVTaskEvent(0, nullptr)),
      SmartPtr<YVEvent>(new YVEvent()),
      // Input events derive from the view event and share its kind numbers: no host handler.
      SmartPtr<YVEvent>(new YVMouseEvent(YVMouseEvent::L_BUTTON_DOWN, nullptr, 0, POINT{})),
      SmartPtr<YVEvent>(new YVMouseEvent(YVMouseEvent::L_BUTTON_UP, nullptr, 0, POINT{})),
      SmartPtr<YVEvent>(new YVMouseEvent(YVMouseEvent::L_BUTTON_DBLCLK, nullptr, 0, POINT{})),
      SmartPtr<YVEvent>(new YVMouseWheelEvent(0, nullptr, 0, POINT{}, 1)),
      SmartPtr<YVEvent>(new YVKeyEvent(YVKeyEvent::KEY_UP, nullptr, 0, 0, 0)),
  };
  // Both listeners get every event, so each is also tested on what belongs to the other, which it
  // must pass over in silence.
  for (const auto& e : events) {
    h->handleEvent(e);
    w->handleEvent(e);
  }
  EXPECT_EQ(h->seen, "vo vc va wo wc ta ");
  EXPECT_EQ(w->seen, "wc os ps ");
}

}  // namespace
}  // namespace hosttest
