// A plug-in app for the host tests, built against the public headers only. At start-up it
// registers its toolbar, one task from the thread it is started on and one from a worker
// thread of its own, and listens for task events. The extern "C" functions after the entry
// points let the tests look inside.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "taskapp_ids.h"
#include "yvapp.h"
#include "yvapphost.h"
#include "yvapphosteventlistener.h"
#include "yvbase/module.h"
#include "yvtask.h"
#include "yvtaskevent.h"

using namespace YV_1_1;

#define TASKAPP_API extern "C" __attribute__((visibility("default")))

namespace {

long threadId() { return static_cast<long>(syscall(SYS_gettid)); }

struct State {
  std::mutex lock;
  Module module;
  SmartPtr<YVAppHost> host;
  SmartPtr<YVEventListener> listener;
  void* toolbar = nullptr;
  bool registeredHere = false;
  std::thread worker;
  std::atomic<bool> registeredByWorker{false};
  std::map<std::wstring, std::pair<int, long>> runs;  // task name: count, last thread
  int taskEvents = 0;
  long lastEventThread = 0;
  std::wstring lastEventTask;
  std::atomic<int> liveTasks{0};
};

State& state() {
  static State s;
  return s;
}

class MeterTask : public YVTask {
 public:
  MeterTask(const String& name, bool fails) : YVTask(name), fails_(fails) { ++state().liveTasks; }
  void perform() override {
    {
      std::lock_guard<std::mutex> guard(state().lock);
      auto& run = state().runs[getName().str()];
      ++run.first;
      run.second = threadId();
    }
    if (fails_) throw std::runtime_error("the measurement failed");
  }

 protected:
  ~MeterTask() override { --state().liveTasks; }

 private:
  bool fails_;
};

class TaskListener : public YVAppHostEventListener {
 public:
  void onTaskAdded(const SmartPtr<YVTaskEvent>& event) override {
    std::lock_guard<std::mutex> guard(state().lock);
    ++state().taskEvents;
    state().lastEventThread = threadId();
    SmartPtr<YVTask> task = event->getTask();
    state().lastEventTask = task ? task->getName().str() : L"";
  }
};

}  // namespace

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE instance) {
  State& s = state();
  if (!host || !s.module.internalInit(instance)) return 1;
  s.host = host;
  s.listener = SmartPtr<YVEventListener>(new TaskListener);
  host->addEventListener(s.listener);
  s.toolbar = host->registerToolbar(L"Meter tools", IDR_TOOLS, s.module);
  s.registeredHere = host->registerTask(SmartPtr<YVTask>(new MeterTask(L"Calibrate", false)), ID_CALIBRATE, s.module);
  // Not joined here: the worker's registration waits for this thread, the UI thread.
  s.worker = std::thread([&s] {
    s.registeredByWorker =
        s.host->registerTask(SmartPtr<YVTask>(new MeterTask(L"Measure", false)), ID_MEASURE, s.module);
  });
  return 0;
}

YV_APP_EXPORT void yvAppShutdown() {
  State& s = state();
  if (s.worker.joinable()) s.worker.join();
  if (s.host && s.listener) s.host->removeEventListener(s.listener);
  s.listener.reset();
  s.host.reset();
  s.module.internalTerm();
}

// ---- for the tests ----

TASKAPP_API bool taskAppWorkerRegistered() {
  State& s = state();
  if (s.worker.joinable()) s.worker.join();
  return s.registeredByWorker;
}

TASKAPP_API bool taskAppRegisteredAtStartup() { return state().registeredHere; }

TASKAPP_API void* taskAppStartupToolbar() { return state().toolbar; }

// Registers a task from the calling thread.
TASKAPP_API bool taskAppRegister(const wchar_t* name, unsigned id, bool fails) {
  State& s = state();
  return s.host && s.host->registerTask(SmartPtr<YVTask>(new MeterTask(name, fails)), id, s.module);
}

TASKAPP_API bool taskAppRegisterEmpty(unsigned id) {
  State& s = state();
  return s.host && s.host->registerTask(SmartPtr<YVTask>(), id, s.module);
}

TASKAPP_API void* taskAppRegisterToolbar(unsigned id) {
  State& s = state();
  return s.host ? s.host->registerToolbar(L"More", id, s.module) : nullptr;
}

// Runs of a task (by its own name) and the thread of the last one.
TASKAPP_API int taskAppRuns(const wchar_t* name, long* lastThread) {
  std::lock_guard<std::mutex> guard(state().lock);
  auto it = state().runs.find(name);
  if (it == state().runs.end()) return 0;
  if (lastThread) *lastThread = it->second.second;
  return it->second.first;
}

TASKAPP_API int taskAppTaskEvents(long* lastThread, std::wstring* lastTask) {
  std::lock_guard<std::mutex> guard(state().lock);
  if (lastThread) *lastThread = state().lastEventThread;
  if (lastTask) *lastTask = state().lastEventTask;
  return state().taskEvents;
}

TASKAPP_API int taskAppLiveTasks() { return state().liveTasks; }

TASKAPP_API const Module* taskAppModule() { return &state().module; }
