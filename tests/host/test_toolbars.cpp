// Toolbars an app registers from its resources, their rebuild after each task
// registration, task icons, and the pane task.
#include <gtest/gtest.h>

#include "host/yvtaskdispatcher.h"
#include "platform/afxtoolbar.h"
#include "platform/handles.h"
#include "platform/icon.h"
#include "taskapp_ids.h"
#include "taskfixture.h"
#include "testimages.h"
#include "uzlib/command.h"

namespace hosttest {
namespace {

using uZ::UIDispatcher;

// The main window's toolbars, by their handles.
std::vector<CMFCToolBar*> toolbarsOf(CWnd& frame) {
  std::vector<CMFCToolBar*> out;
  for (CWnd* child : frame.children())
    if (auto* bar = dynamic_cast<CMFCToolBar*>(child)) out.push_back(bar);
  return out;
}

// The colour of pixel (5, 5) of an icon, which tells the toolbar image it came from.
std::uint32_t iconColour(HICON icon) {
  auto image = yvplatform::iconImage(icon);
  return image ? image->pixel(5, 5) : 0;
}

TEST_F(TaskHostTest, AToolbarFromTheAppsResources) {
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  // The startup's toolbar was rebuilt by the two registrations after it: its handle is gone.
  const HWND startup = static_cast<HWND>(appFunction<void*()>("taskAppStartupToolbar")());
  ASSERT_NE(startup, nullptr);
  EXPECT_FALSE(IsWindow(startup));
  EXPECT_EQ(CWnd::FromHandle(startup), nullptr);

  HWND current = nullptr;
  onUi([&] {
    const auto bars = toolbarsOf(*frame_);
    ASSERT_EQ(bars.size(), 1u);
    CMFCToolBar* bar = bars[0];
    current = bar->GetSafeHwnd();
    EXPECT_EQ(bar->GetStyle(), WS_CHILD);
    EXPECT_EQ(bar->GetDlgCtrlID(), 0xE800u);
    EXPECT_TRUE(bar->IsLocked());
    ASSERT_EQ(bar->GetCount(), 5);
    EXPECT_EQ(bar->CommandToIndex(ID_MEASURE), 0);
    EXPECT_EQ(bar->CommandToIndex(ID_EXPLODE), 4);
    EXPECT_EQ(bar->GetLockedImages()->GetCount(), 3);
  });

  // Icons of command ids; the toolbar ids of the buttons are those the tasks are bound to.
  EXPECT_EQ(UIDispatcher::getCommand(L"Meter_Tasks:Measure")->getID(), static_cast<unsigned>(ID_MEASURE));
  HICON measure = nullptr, report = nullptr, unknown = nullptr;
  onUi([&] {
    measure = impl_->getIconForTask(ID_MEASURE);
    report = impl_->getIconForTask(ID_REPORT);  // a button without an image
    unknown = impl_->getIconForTask(4242);
  });
  ASSERT_NE(measure, nullptr);
  EXPECT_EQ(yvplatform::iconImage(measure)->width, 16);
  EXPECT_EQ(yvplatform::iconImage(measure)->height, 15);
  EXPECT_EQ(iconColour(measure), yvtest::toolbarColour(0));
  EXPECT_EQ(report, nullptr);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_TRUE(yvplatform::DestroyIcon(measure));
  // From another thread, through the UI queue (line 985).
  log_.take();
  HICON explode = impl_->getIconForTask(ID_EXPLODE);
  EXPECT_EQ(iconColour(explode), yvtest::toolbarColour(2));
  yvplatform::DestroyIcon(explode);
  const auto lines = logLines("Adding Functor ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, 985);

  // Another registration rebuilds the toolbar: a new window, the old handle names nothing,
  // and no window is left behind.
  const std::size_t windows = yvplatform::HandleTable::count(yvplatform::HandleKind::Window);
  ASSERT_TRUE(appFunction<bool(const wchar_t*, unsigned, bool)>("taskAppRegister")(L"Report", ID_REPORT, false));
  EXPECT_FALSE(IsWindow(current));
  EXPECT_EQ(CWnd::FromHandle(current), nullptr);
  EXPECT_EQ(yvplatform::HandleTable::count(yvplatform::HandleKind::Window), windows);
  onUi([&] {
    const auto bars = toolbarsOf(*frame_);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NE(bars[0]->GetSafeHwnd(), current);
    EXPECT_EQ(bars[0]->GetCount(), 5);
  });
}

TEST_F(TaskHostTest, SeveralToolbarsAndTheLowestIdWins) {
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  auto registerToolbar = appFunction<void*(unsigned)>("taskAppRegisterToolbar");
  // From the app's worker-like caller (this thread): through the UI queue (line 257).
  log_.take();
  const HWND more = static_cast<HWND>(registerToolbar(IDR_MORE));
  ASSERT_TRUE(IsWindow(more));
  EXPECT_EQ(logLines("Adding Functor ").at(0).line, 257);
  HICON calibrate = impl_->getIconForTask(ID_CALIBRATE);  // on both toolbars: 700 before 701
  EXPECT_EQ(iconColour(calibrate), yvtest::toolbarColour(1));
  yvplatform::DestroyIcon(calibrate);

  // The same id again: one toolbar under it, the second; the first one's window is gone.
  const HWND again = static_cast<HWND>(registerToolbar(IDR_MORE));
  ASSERT_TRUE(IsWindow(again));
  EXPECT_FALSE(IsWindow(more));
  onUi([&] { EXPECT_EQ(toolbarsOf(*frame_).size(), 2u); });
  // A resource the module does not have: the toolbar is made, empty.
  const HWND empty = static_cast<HWND>(registerToolbar(999));
  EXPECT_TRUE(IsWindow(empty));
  onUi([&] { EXPECT_EQ(static_cast<CMFCToolBar*>(CWnd::FromHandle(empty))->GetCount(), 0); });
}

// Mended: a rebuild makes the new toolbar before it lets the old one go, so a toolbar whose
// successor cannot be made keeps a working window (and the later ones keep theirs).
TEST_F(TaskHostTest, AFailedRebuildKeepsTheToolbars) {
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  const HWND more = static_cast<HWND>(appFunction<void*(unsigned)>("taskAppRegisterToolbar")(IDR_MORE));
  HWND tools = nullptr;
  onUi([&] {
    for (CMFCToolBar* bar : toolbarsOf(*frame_))
      if (bar->GetSafeHwnd() != more) tools = bar->GetSafeHwnd();
  });
  ASSERT_TRUE(IsWindow(tools));
  wndtest::failNextCreates(1);
  // The task is registered and permitted, the result is false.
  EXPECT_FALSE(appFunction<bool(const wchar_t*, unsigned, bool)>("taskAppRegister")(L"Report", ID_REPORT, false));
  EXPECT_NE(UIDispatcher::getCommand(L"Meter_Tasks:Report"), nullptr);
  EXPECT_TRUE(IsWindow(tools));
  EXPECT_TRUE(IsWindow(more));
  HICON icon = impl_->getIconForTask(ID_MEASURE);
  EXPECT_NE(icon, nullptr);
  yvplatform::DestroyIcon(icon);

  // registerToolbar whose Create fails: null, and the toolbar under the id stays.
  wndtest::failNextCreates(1);
  EXPECT_EQ(appFunction<void*(unsigned)>("taskAppRegisterToolbar")(IDR_MORE), nullptr);
  EXPECT_TRUE(IsWindow(more));
}

TEST_F(TaskHostTest, DeinitDestroysTheToolbarWindows) {
  ASSERT_TRUE(startApp());
  ASSERT_TRUE(appFunction<bool()>("taskAppWorkerRegistered")());
  const HWND more = static_cast<HWND>(appFunction<void*(unsigned)>("taskAppRegisterToolbar")(IDR_MORE));
  ASSERT_TRUE(IsWindow(more));
  stopApp();
  EXPECT_FALSE(IsWindow(more));
  onUi([&] { EXPECT_TRUE(toolbarsOf(*frame_).empty()); });
  // The toolbar objects stay until the host object goes, with their buttons and images
  // (asked on the UI thread: from another thread the closed gate refuses the hand-off).
  HICON icon = nullptr;
  onUi([&] { icon = impl_->getIconForTask(ID_MEASURE); });
  EXPECT_EQ(iconColour(icon), yvtest::toolbarColour(0));
  yvplatform::DestroyIcon(icon);
}

TEST_F(TaskHostTest, AToolbarTaskTogglesAPane) {
  CDockablePane* pane = nullptr;
  onUi([&] {
    pane = new CDockablePane;
    ASSERT_TRUE(pane->Create(L"Pane", L"", WS_CHILD | WS_VISIBLE, RECT{}, frame_.get(), 4711));
    frame_->AddPane(pane);
    pane->SetAutoHideMode(TRUE, CBRS_ALIGN_ANY);
  });
  SmartPtr<YVToolbarTask> task(new YVToolbarTask(L"Pane"));
  EXPECT_EQ(task->getClassType(), YVTask::Class());
  task->setPaneId(4711);
  onUi([&] {
    task->perform();  // out of auto-hide first, then hidden
    EXPECT_FALSE(pane->IsAutoHideMode());
    ASSERT_EQ(pane->autoHideCalls().size(), 2u);
    EXPECT_EQ(pane->autoHideCalls()[1].mode, FALSE);
    EXPECT_EQ(pane->autoHideCalls()[1].alignment, 0xF000u);
    EXPECT_EQ(pane->autoHideCalls()[1].useTimer, TRUE);
    EXPECT_FALSE(pane->IsVisible());
    task->perform();
    EXPECT_TRUE(pane->IsVisible());
    EXPECT_EQ(pane->autoHideCalls().size(), 2u);
  });
  // Elsewhere (no MFC thread object), or for a pane the frame does not have: nothing.
  task->perform();
  task->setPaneId(4712);
  onUi([&] {
    task->perform();
    EXPECT_TRUE(pane->IsVisible());
    delete pane;
  });
}

}  // namespace
}  // namespace hosttest
