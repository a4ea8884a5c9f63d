// A small app: at start-up it registers one task, "Greet", and listens for the host's view
// and workspace events. The functions after the entry points report what it saw.
#include <atomic>

#include "yvapp.h"
#include "yvapphost.h"
#include "yvapphosteventlistener.h"
#include "yvbase/module.h"
#include "yvtask.h"

using namespace YV_1_1;

#define GREETER_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr unsigned kGreetCommand = 7101;

struct Seen {
  std::atomic<int> viewsOpened{0};
  std::atomic<int> viewsClosed{0};
  std::atomic<int> activeViewChanges{0};
  std::atomic<int> workspacesOpened{0};
  std::atomic<int> workspacesClosed{0};
  std::atomic<int> greetings{0};
};

struct State {
  Module module;
  SmartPtr<YVAppHost> host;
  SmartPtr<YVEventListener> listener;
  HINSTANCE startedWith = nullptr;
  bool taskRegistered = false;
  Seen seen;
};

State& state() {
  static State s;
  return s;
}

class GreetTask : public YVTask {
 public:
  GreetTask() : YVTask(L"Greet") {}
  void perform() override {
    ++state().seen.greetings;
    if (state().host) state().host->setStatusText(L"Hello from the greeter");
  }

 protected:
  ~GreetTask() override = default;
};

class Listener : public YVAppHostEventListener {
 public:
  void onViewOpened(const SmartPtr<YVViewEvent>&) override {
    ++state().seen.viewsOpened;
  }
  void onViewClosed(const SmartPtr<YVViewEvent>&) override { ++state().seen.viewsClosed; }
  void onActiveViewChanged(const SmartPtr<YVViewEvent>&) override { ++state().seen.activeViewChanges; }
  void onWorkspaceOpened(const SmartPtr<YVWorkspaceEvent>&) override { ++state().seen.workspacesOpened; }
  void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>&) override { ++state().seen.workspacesClosed; }
};

}  // namespace

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE instance) {
  State& s = state();
  if (!host || !s.module.internalInit(instance)) return 1;
  s.host = host;
  s.startedWith = instance;
  s.listener = SmartPtr<YVEventListener>(new Listener);
  host->addEventListener(s.listener);
  s.taskRegistered = host->registerTask(SmartPtr<YVTask>(new GreetTask), kGreetCommand, s.module);
  return 0;
}

YV_APP_EXPORT void yvAppShutdown() {
  State& s = state();
  if (s.host && s.listener) s.host->removeEventListener(s.listener);
  s.listener.reset();
  s.host.reset();
  s.module.internalTerm();
}

// ---- what the app saw ----

// The module handle yvAppStartup was given and the one the app's Module reports.
GREETER_API HINSTANCE greeterStartedWith() { return state().startedWith; }
GREETER_API HINSTANCE greeterModuleHandle() { return state().module.getInstance(); }
GREETER_API bool greeterTaskRegistered() { return state().taskRegistered; }
// 0 views opened, 1 closed, 2 active view changes, 3 workspaces opened, 4 closed, 5 greetings.
GREETER_API int greeterSeen(int what) {
  const Seen& seen = state().seen;
  switch (what) {
    case 0: return seen.viewsOpened;
    case 1: return seen.viewsClosed;
    case 2: return seen.activeViewChanges;
    case 3: return seen.workspacesOpened;
    case 4: return seen.workspacesClosed;
    case 5: return seen.greetings;
    default: return -1;
  }
}
