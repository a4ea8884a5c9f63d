#include "platform/window.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/handles.h"
#include "platform/sync.h"

namespace {

using yvplatform::HandleKind;
using yvplatform::HandleTable;

std::atomic<int> g_failCreates{0};

std::uintptr_t handleValue(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

struct Posted {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct ThreadQueue {
  std::deque<Posted> messages;
  std::function<void()> waker;
  std::uint64_t wakerCookie = 0;
};

struct Queues {
  std::mutex lock;
  std::uint64_t nextCookie = 1;
  std::map<DWORD, ThreadQueue> byThread;
};

Queues& queues() {
  static Queues* q = new Queues;  // never destroyed: messages may be posted during exit
  return *q;
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() { destroy(); }

BOOL CWnd::Create(const wchar_t*, const wchar_t* windowName, DWORD style, const RECT&, CWnd* parent, UINT id) {
  if (GetSafeHwnd() != nullptr) return FALSE;
  if (parent != nullptr && parent->GetSafeHwnd() == nullptr) return FALSE;
  for (int n = g_failCreates.load(); n > 0;) {
    if (g_failCreates.compare_exchange_weak(n, n - 1)) return FALSE;
  }
  style_ = style;
  id_ = id;
  text_ = windowName ? windowName : L"";
  owner_ = yvplatform::GetCurrentThreadId();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  hwnd_.store(reinterpret_cast<HWND>(HandleTable::add(HandleKind::Window, this, nullptr, owner_)),
              std::memory_order_release);
  return TRUE;
}

void CWnd::destroy() {
  const HWND hwnd = GetSafeHwnd();
  if (hwnd == nullptr) return;
  // Children first; each one leaves this list as it goes.
  while (!children_.empty()) children_.back()->destroy();
  HandleTable::remove(HandleKind::Window, handleValue(hwnd));
  hwnd_.store(nullptr, std::memory_order_release);
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
}

BOOL CWnd::DestroyWindow() {
  if (GetSafeHwnd() == nullptr) return FALSE;
  destroy();
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  return 0;
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

CWnd* CWnd::GetDlgItem(UINT id) const {
  for (CWnd* child : children_) {
    if (child->id_ == id) return child;
  }
  return nullptr;
}

BOOL CWnd::ShowWindow(int command) {
  const BOOL wasVisible = (style_ & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    style_ &= ~WS_VISIBLE;
  } else {
    style_ |= WS_VISIBLE;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  if (GetSafeHwnd() == nullptr) return FALSE;
  for (const CWnd* w = this; w != nullptr; w = w->parent_) {
    if ((w->style_ & WS_VISIBLE) == 0) return FALSE;
  }
  return TRUE;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  return static_cast<CWnd*>(HandleTable::resolve(HandleKind::Window, handleValue(hwnd)).object);
}

BOOL IsWindow(HWND hwnd) { return CWnd::FromHandle(hwnd) != nullptr; }

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const HandleTable::Entry entry = HandleTable::resolve(HandleKind::Window, handleValue(hwnd));
  if (entry.object == nullptr) return FALSE;
  std::function<void()> waker;
  {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    ThreadQueue& tq = q.byThread[entry.owner];
    tq.messages.push_back(Posted{hwnd, message, wParam, lParam});
    waker = tq.waker;
  }
  if (waker) waker();
  return TRUE;
}

namespace yvplatform {

std::size_t dispatchPostedMessages() {
  std::deque<Posted> batch;
  {
    Queues& q = queues();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.byThread.find(GetCurrentThreadId());
    if (it == q.byThread.end()) return 0;
    batch.swap(it->second.messages);
  }
  std::size_t dispatched = 0;
  for (const Posted& m : batch) {
    // Resolved when its turn comes: an earlier message may have destroyed the window.
    CWnd* wnd = CWnd::FromHandle(m.hwnd);
    if (wnd == nullptr) continue;
    wnd->WindowProc(m.message, m.wParam, m.lParam);
    ++dispatched;
  }
  return dispatched;
}

std::size_t postedMessageCount(DWORD threadId) {
  Queues& q = queues();
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = q.byThread.find(threadId);
  return it == q.byThread.end() ? 0 : it->second.messages.size();
}

std::uint64_t setPostedMessageWaker(DWORD threadId, std::function<void()> waker) {
  std::function<void()> old;  // destroyed outside the lock
  Queues& q = queues();
  std::lock_guard<std::mutex> guard(q.lock);
  ThreadQueue& tq = q.byThread[threadId];
  old = std::move(tq.waker);
  tq.waker = std::move(waker);
  tq.wakerCookie = q.nextCookie++;
  return tq.wakerCookie;
}

void removePostedMessageWaker(DWORD threadId, std::uint64_t cookie) {
  std::function<void()> old;  // destroyed outside the lock
  Queues& q = queues();
  std::lock_guard<std::mutex> guard(q.lock);
  auto it = q.byThread.find(threadId);
  if (it == q.byThread.end() || it->second.wakerCookie != cookie) return;
  old = std::move(it->second.waker);
  it->second.wakerCookie = 0;
}

}  // namespace yvplatform

namespace wndtest {
void failNextCreates(int n) { g_failCreates.store(n < 0 ? 0 : n); }
}  // namespace wndtest
