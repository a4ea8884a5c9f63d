#pragma once
// A host for the tests: a registered host application (type 1) with a real UI thread and
// its UI queue, captured log lines, model contexts and viewers made on request, and an app
// host for an app named "Meter".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "private_files/yvapphostimpl.h"
#include "testsupport.h"
#include "uz3d/base3dviewer.h"
#include "uzbase/mainthreadid.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/functorthread.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/models.h"
#include "yvapphost.h"

namespace hosttest {

using namespace YV_1_1;
using namespace std::chrono_literals;
using uZ::BaseWindowDef;
using uZ::ModelContext;
using uZ::Models;

using yvtest::waitFor;

inline DWORD self() { return yvplatform::GetCurrentThreadId(); }

// What listeners saw, in order, from any thread.
struct Seen {
  std::string who;
  const uZClass* cls;
  int kind;
  DWORD thread;
  const YVEvent* event;
  const void* source;  // the event's view or workspace
  bool consumedBefore;
};

class Journal {
 public:
  void add(Seen s) {
    std::lock_guard<std::mutex> lock(lock_);
    seen_.push_back(std::move(s));
  }
  std::vector<Seen> all() const {
    std::lock_guard<std::mutex> lock(lock_);
    return seen_;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> lock(lock_);
    return seen_.size();
  }
  bool waitForSize(std::size_t n, std::chrono::milliseconds within = yvtest::kWaitLimit) const {
    return waitFor([&] { return size() >= n; }, within);
  }
  void clear() {
    std::lock_guard<std::mutex> lock(lock_);
    seen_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<Seen> seen_;
};

const void* sourceOf(const SmartPtr<YVEvent>& event);

// Records every event; optionally consumes it and runs an extra action.
class RecordingListener : public YVEventListener {
 public:
  RecordingListener(Journal& journal, std::string who, bool consume = false)
      : who(std::move(who)), consume(consume), journal_(journal) {}
  ~RecordingListener() override {
    if (onDestroyed) onDestroyed();
  }
  void handleEvent(const SmartPtr<YVEvent>& event) override {
    journal_.add({who, event->getClassType(), event->getKind(), self(), event.get(), sourceOf(event),
                  event->isConsumed()});
    if (action) action(event);
    if (consume) event->setConsumed();
  }
  std::string who;
  bool consume;
  std::function<void(const SmartPtr<YVEvent>&)> action;
  std::function<void()> onDestroyed;

 private:
  Journal& journal_;
};

struct LogCapture {
  std::mutex lock;
  std::vector<Models::LogLine> lines;
  std::vector<Models::LogLine> take() {
    std::lock_guard<std::mutex> l(lock);
    return std::exchange(lines, {});
  }
};

// "%x" as the hand-off lines bind it.
std::string hex32(const void* p);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A registered model context; current for everyone when `current`.
  SmartPtr<ModelContext> newContext(std::uint32_t state, bool executionThread, bool current = true);
  // An open 3D viewer (or a plain framework viewer when !is3d).
  SmartPtr<uZ::BaseViewer> openViewer(BaseWindowDef::ViewerType type, BaseWindowDef::ViewerRole role,
                                      bool offScreen = false, bool is3d = true);
  void closeViewer(const SmartPtr<uZ::BaseViewer>& viewer);

  // Log lines whose text starts with the prefix.
  std::vector<Models::LogLine> logLines(const std::string& prefix);

  Models* models_ = nullptr;
  SmartPtr<uZ::MainLoopThread> ui_;
  SmartPtr<uZ::AppInterface> hostApp_;
  SmartPtr<YVAppHost::YVAppHostImpl> impl_;
  SmartPtr<YVAppHost> host_;
  LogCapture log_;
  std::vector<int> contextIds_;
  std::vector<SmartPtr<uZ::BaseViewer>> viewers_;
  DWORD savedMainThread_ = 0;
};

}  // namespace hosttest
