// An app with a worker thread: at start-up it registers two tasks and a listener, and
// starts a thread that keeps calling the API (the API version, the workspace, the views,
// the status text) until the app shuts down. Built with SURVEYOR_FAIL_STARTUP it refuses to
// start (after starting its worker), which exercises the undoing of a failed start.
#include <atomic>
#include <chrono>
#include <thread>

#include "yvapp.h"
#include "yvapphost.h"
#include "yvapphosteventlistener.h"
#include "yvbase/module.h"
#include "yvtask.h"

using namespace YV_1_1;

#define SURVEYOR_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr unsigned kScanCommand = 7201;
constexpr unsigned kReportCommand = 7202;

struct State {
  Module module;
  SmartPtr<YVAppHost> host;
  SmartPtr<YVEventListener> listener;
  std::thread worker;
  std::atomic<bool> stop{false};
  std::atomic<long> workerCalls{0};
  std::atomic<int> events{0};
};

State& state() {
  static State s;
  return s;
}

class SurveyTask : public YVTask {
 public:
  explicit SurveyTask(const wchar_t* name) : YVTask(name) {}

 protected:
  ~SurveyTask() override = default;
};

class Listener : public YVAppHostEventListener {
 public:
  void onViewOpened(const SmartPtr<YVViewEvent>&) override { ++state().events; }
  void onWorkspaceOpened(const SmartPtr<YVWorkspaceEvent>&) override { ++state().events; }
  void onTaskAdded(const SmartPtr<YVTaskEvent>&) override { ++state().events; }
};

void work() {
  State& s = state();
  while (!s.stop.load()) {
    String version = s.host->getAPIVersion();
    SmartPtr<YVWorkspace> workspace = s.host->getWorkspace();
    YVArray<SmartPtr<YVView>> views;
    s.host->getViewers(views);
    s.host->setStatusText(version);
    ++s.workerCalls;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void stopWorker() {
  State& s = state();
  s.stop = true;
  if (s.worker.joinable()) s.worker.join();
}

}  // namespace

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE instance) {
  State& s = state();
  if (!host || !s.module.internalInit(instance)) return 1;
  s.host = host;
  s.stop = false;
  s.listener = SmartPtr<YVEventListener>(new Listener);
  host->addEventListener(s.listener);
  host->registerTask(SmartPtr<YVTask>(new SurveyTask(L"Scan")), kScanCommand, s.module);
  host->registerTask(SmartPtr<YVTask>(new SurveyTask(L"Report")), kReportCommand, s.module);
  s.worker = std::thread(work);
#ifdef SURVEYOR_FAIL_STARTUP
  return 3;
#else
  return 0;
#endif
}

YV_APP_EXPORT void yvAppShutdown() {
  State& s = state();
  stopWorker();
  if (s.host && s.listener) s.host->removeEventListener(s.listener);
  s.listener.reset();
  s.host.reset();
  s.module.internalTerm();
}

SURVEYOR_API long surveyorWorkerCalls() { return state().workerCalls; }
SURVEYOR_API int surveyorEvents() { return state().events; }
