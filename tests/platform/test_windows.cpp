// The handle table, the window tree and posted messages.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace {

using yvplatform::HandleKind;
using yvplatform::HandleTable;

// Records the messages it gets, with the thread they arrive on.
class RecordingWnd : public CWnd {
 public:
  // The thread id is taken while the handler runs, so it names the dispatching thread and not the
  // one that posted. The list has no lock and relies on messages being handled on the owner's
  // thread.
  struct Got {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
  };
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    got.push_back({WM_COMMAND, wParam, lParam, yvplatform::GetCurrentThreadId()});
    // The hook is empty unless a test sets it, and calling an empty std::function throws. It runs
    // after the message is recorded, so it may destroy windows without losing that record.
    if (onCommand) onCommand();
    return TRUE;
  }
  std::vector<Got> got;
  std::function<void()> onCommand;
};

BOOL createTop(CWnd& w) { return w.Create(L"Test", L"top", WS_VISIBLE, RECT{}, nullptr, 0); }
BOOL createChild(CWnd& w, CWnd& parent, UINT id) {
  return w.Create(L"Test", L"child", WS_CHILD | WS_VISIBLE, RECT{}, &parent, id);
}

TEST(HandleTable, StaleAndForeignHandlesResolveToNothing) {
  int a = 1, b = 2;
  const auto h1 = HandleTable::add(HandleKind::Window, &a, nullptr, 7);
  const auto h2 = HandleTable::add(HandleKind::Icon, &b, nullptr, 7);
  EXPECT_EQ(HandleTable::resolve(HandleKind::Window, h1).object, &a);
  EXPECT_EQ(HandleTable::resolve(HandleKind::Window, h1).owner, 7u);
  // A handle of one kind is nothing as another kind.
  EXPECT_EQ(HandleTable::resolve(HandleKind::Icon, h1).object, nullptr);
  // Removal checks the kind as well, so h2 survives this attempt and is removed under its own kind
  // at the end.
  EXPECT_FALSE(HandleTable::remove(HandleKind::Window, h2));
  EXPECT_TRUE(HandleTable::remove(HandleKind::Window, h1));
  EXPECT_FALSE(HandleTable::remove(HandleKind::Window, h1));
  EXPECT_EQ(HandleTable::resolve(HandleKind::Window, h1).object, nullptr);
  // The same object again gets a new handle; the old one stays dead.
  const auto h3 = HandleTable::add(HandleKind::Window, &a, nullptr, 7);
  EXPECT_NE(h3, h1);
  EXPECT_EQ(HandleTable::resolve(HandleKind::Window, h1).object, nullptr);
  EXPECT_EQ(HandleTable::resolve(HandleKind::Window, 0).object, nullptr);
  EXPECT_EQ(HandleTable::resolve(HandleKind::Window, 0x12345678).object, nullptr);
  // A null object is not stored, and the 0 returned is itself a handle that resolves to nothing.
  EXPECT_EQ(HandleTable::add(HandleKind::Window, nullptr, nullptr, 0), 0u);
  // The table is shared by all tests, so entries left here would point at local variables that no
  // longer exist.
  HandleTable::remove(HandleKind::Window, h3);
  HandleTable::remove(HandleKind::Icon, h2);
}

TEST(HandleTable, KeepsWhatItWasGivenUntilRemoved) {
  auto kept = std::make_shared<int>(5);
  std::weak_ptr<int> watch = kept;
  // The table gets the raw pointer to resolve to and a shared pointer that keeps the object alive.
  // Once the local pointer is reset, the table holds the last reference, and the weak pointer
  // shows when it is dropped.
  const auto h = HandleTable::add(HandleKind::Icon, kept.get(), kept, 0);
  kept.reset();
  EXPECT_FALSE(watch.expired());
  HandleTable::remove(HandleKind::Icon, h);
  EXPECT_TRUE(watch.expired());
}

TEST(Window, TreeAndDestruction) {
  // Other windows may already be in the shared table, so the counts below are compared with this
  // starting value.
  const std::size_t before = HandleTable::count(HandleKind::Window);
  RecordingWnd top, child, grandchild;
  ASSERT_TRUE(createTop(top));
  ASSERT_TRUE(createChild(child, top, 11));
  ASSERT_TRUE(createChild(grandchild, child, 12));
  EXPECT_EQ(HandleTable::count(HandleKind::Window), before + 3);
  EXPECT_EQ(child.GetParent(), &top);
  EXPECT_EQ(top.GetDlgItem(11), &child);
  // Only direct children are searched: id 12 belongs to the grandchild.
  EXPECT_EQ(top.GetDlgItem(12), nullptr);
  EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);
  EXPECT_EQ(child.GetStyle(), WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(child.ownerThread(), yvplatform::GetCurrentThreadId());
  // A window cannot be made twice for one object.
  EXPECT_FALSE(createTop(top));

  // The handles are saved now because the objects give null once their windows are destroyed.
  const HWND childHandle = child.GetSafeHwnd();
  const HWND grandHandle = grandchild.GetSafeHwnd();
  EXPECT_TRUE(child.DestroyWindow());
  EXPECT_FALSE(child.DestroyWindow());
  // The subtree is gone; its handles name nothing now.
  EXPECT_EQ(child.GetSafeHwnd(), nullptr);
  EXPECT_EQ(grandchild.GetSafeHwnd(), nullptr);
  EXPECT_EQ(CWnd::FromHandle(childHandle), nullptr);
  EXPECT_FALSE(IsWindow(grandHandle));
  EXPECT_TRUE(top.children().empty());
  // Of the three windows only the top one remains, hence one above the starting count.
  EXPECT_EQ(HandleTable::count(HandleKind::Window), before + 1);
  // The object can make a new window, under a new handle.
  ASSERT_TRUE(createChild(child, top, 11));
  EXPECT_NE(child.GetSafeHwnd(), childHandle);
}

TEST(Window, DeletingAParentObjectDestroysTheChildWindows) {
  // The child object is declared outside the block so that it outlives its parent and can be
  // examined after the parent's destructor has run.
  CWnd child;
  HWND topHandle;
  {
    CWnd top;
    ASSERT_TRUE(createTop(top));
    ASSERT_TRUE(createChild(child, top, 3));
    topHandle = top.GetSafeHwnd();
  }
  EXPECT_FALSE(IsWindow(topHandle));
  EXPECT_EQ(child.GetSafeHwnd(), nullptr);
  EXPECT_EQ(child.GetParent(), nullptr);
}

TEST(Window, CreationFailures) {
  CWnd noWindow, w;
  EXPECT_FALSE(createChild(w, noWindow, 1));  // the parent has no window
  // The next two creations fail and the third succeeds on the same object, so a failed attempt
  // must leave it fit for another try.
  wndtest::failNextCreates(2);
  EXPECT_FALSE(createTop(w));
  EXPECT_FALSE(createTop(w));
  EXPECT_TRUE(createTop(w));
}

TEST(Window, Visibility) {
  CWnd top, child;
  ASSERT_TRUE(createTop(top));
  ASSERT_TRUE(createChild(child, top, 1));
  EXPECT_TRUE(child.IsWindowVisible());
  // ShowWindow returns whether the window was visible before the call: TRUE when hiding a visible
  // one, FALSE when showing a hidden one.
  EXPECT_TRUE(top.ShowWindow(SW_HIDE));
  EXPECT_FALSE(child.IsWindowVisible());  // a hidden parent hides its children
  EXPECT_FALSE(top.ShowWindow(SW_SHOW));
  // Hiding the parent did not change the child's own state, so the child reappears without a call
  // of its own.
  EXPECT_TRUE(child.IsWindowVisible());
}

TEST(PostedMessages, WaitInTheOwnersQueueUntilItDispatches) {
  RecordingWnd top;
  ASSERT_TRUE(createTop(top));
  const DWORD ui = yvplatform::GetCurrentThreadId();
  // The counter is atomic because the waker runs while the owner is blocked in join, and so on
  // another thread.
  std::atomic<int> wakes{0};
  const auto cookie = yvplatform::setPostedMessageWaker(ui, [&] { ++wakes; });

  // Written by the worker and read only after join, which orders the two accesses.
  DWORD worker = 0;
  std::thread t([&] {
    worker = yvplatform::GetCurrentThreadId();
    EXPECT_TRUE(PostMessageW(top.GetSafeHwnd(), WM_COMMAND, 4711, 9));
    EXPECT_TRUE(PostMessageW(top.GetSafeHwnd(), WM_COMMAND, 0xFFFFFFFFu, 0));
    // The worker's own queue stays empty; nothing runs on it.
    EXPECT_EQ(yvplatform::dispatchPostedMessages(), 0u);
  });
  t.join();
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_TRUE(top.got.empty());
  EXPECT_EQ(yvplatform::postedMessageCount(ui), 2u);
  // The return value counts delivered messages. They arrive in the order they were posted, on the
  // calling thread.
  EXPECT_EQ(yvplatform::dispatchPostedMessages(), 2u);
  ASSERT_EQ(top.got.size(), 2u);
  EXPECT_EQ(top.got[0].wParam, 4711u);
  EXPECT_EQ(top.got[0].lParam, 9);
  EXPECT_EQ(top.got[0].thread, ui);
  EXPECT_EQ(top.got[1].wParam, 0xFFFFFFFFu);
  EXPECT_NE(worker, ui);
  // Only the waker set with the cookie is removed.
  const auto newer = yvplatform::setPostedMessageWaker(ui, [&] { wakes += 10; });
  yvplatform::removePostedMessageWaker(ui, cookie);
  PostMessageW(top.GetSafeHwnd(), WM_COMMAND, 1, 0);
  // The second waker replaced the first: 2 + 10 = 12. Had both run, the count would be 13. The old
  // cookie did not remove the new waker.
  EXPECT_EQ(wakes.load(), 12);
  yvplatform::removePostedMessageWaker(ui, newer);
  PostMessageW(top.GetSafeHwnd(), WM_COMMAND, 1, 0);
  EXPECT_EQ(wakes.load(), 12);
  // The last two posts are still queued, the second even without a waker. They are delivered here
  // so that later tests on this thread start with an empty queue.
  yvplatform::dispatchPostedMessages();
}

TEST(PostedMessages, ToAGoneWindowAreRefusedOrDropped) {
  auto w = std::make_unique<RecordingWnd>();
  ASSERT_TRUE(createTop(*w));
  const HWND h = w->GetSafeHwnd();
  // Queued while the window lives, dropped because it is gone when its turn comes.
  EXPECT_TRUE(PostMessageW(h, WM_COMMAND, 1, 0));
  w.reset();
  // A dropped message does not count as dispatched, so the result is 0.
  EXPECT_EQ(yvplatform::dispatchPostedMessages(), 0u);
  EXPECT_FALSE(PostMessageW(h, WM_COMMAND, 1, 0));
  EXPECT_FALSE(PostMessageW(nullptr, WM_COMMAND, 1, 0));

  // A message that destroys the window of the next one.
  RecordingWnd a, b;
  ASSERT_TRUE(createTop(a));
  ASSERT_TRUE(createTop(b));
  a.onCommand = [&] { b.DestroyWindow(); };
  PostMessageW(a.GetSafeHwnd(), WM_COMMAND, 1, 0);
  PostMessageW(b.GetSafeHwnd(), WM_COMMAND, 2, 0);
  // The target is looked up when a message's turn comes, not when dispatching starts. The first
  // message destroys b, so the second is dropped and only one counts.
  EXPECT_EQ(yvplatform::dispatchPostedMessages(), 1u);
  EXPECT_TRUE(b.got.empty());
}

TEST(PostedMessages, ManyThreadsPostWhileTheOwnerDispatches) {
  RecordingWnd top;
  ASSERT_TRUE(createTop(top));
  const HWND h = top.GetSafeHwnd();
  constexpr int Threads = 4, Each = 200;
  std::vector<std::thread> posters;
  for (int i = 0; i < Threads; ++i) {
    posters.emplace_back([h] {
      for (int k = 0; k < Each; ++k) PostMessageW(h, WM_COMMAND, static_cast<WPARAM>(k), 0);
    });
  }
  std::size_t total = 0;
  // The limit of ten seconds turns a lost message into a failed count instead of an endless loop.
  const auto deadline = yvplatform::GetTickCount64() + 10000;
  while (total < Threads * Each && yvplatform::GetTickCount64() < deadline) total += yvplatform::dispatchPostedMessages();
  for (auto& t : posters) t.join();
  // If the loop stopped at the deadline, posts may have arrived since. After the joins no more can
  // come, so this call collects the rest of the 4 * 200 = 800.
  total += yvplatform::dispatchPostedMessages();
  EXPECT_EQ(total, static_cast<std::size_t>(Threads * Each));
  EXPECT_EQ(top.got.size(), total);
}

}  // namespace
