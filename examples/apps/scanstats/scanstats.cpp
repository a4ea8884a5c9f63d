// ScanStats: registers one task, "Count", and a toolbar whose button runs it. The task
// counts the open workspace's scans, their cells and the points with a return, and shows
// the figures in the host's status text:
//   ScanStats: 2 scans, 6144 cells, 5621 points with a return
#include <cstdint>
#include <string>

#include "scanstats_ids.h"
#include "yvapp.h"
#include "yvapphost.h"
#include "yvbase/module.h"
#include "yvmessages.h"
#include "yvpointiterator.h"
#include "yvscan.h"
#include "yvtask.h"
#include "yvworkspace.h"

using namespace YV_1_1;

namespace {

struct State {
  Module module;
  SmartPtr<YVAppHost> host;
};

State& state() {
  static State s;
  return s;
}

std::wstring plural(std::uint64_t n, const wchar_t* thing) {
  return std::to_wstring(n) + L" " + thing + (n == 1 ? L"" : L"s");
}

// Points with a return: the scan iterator skips the cells without one.
std::uint64_t pointsWithReturn(YVScan& scan) {
  std::uint64_t n = 0;
  for (SmartPtr<YVPointIterator> it = scan.iterator(); it && it->next();) ++n;
  return n;
}

class CountTask : public YVTask {
 public:
  CountTask() : YVTask(L"Count") {}

  void perform() override {
    const SmartPtr<YVAppHost>& host = state().host;
    if (!host) return;
    SmartPtr<YVWorkspace> workspace = host->getWorkspace();
    if (!workspace) {
      host->setStatusText(L"ScanStats: no workspace is open");
      return;
    }
    const int scans = workspace->getNumScans();
    std::uint64_t cells = 0, returns = 0;
    for (int i = 0; i < scans; ++i) {
      SmartPtr<YVScan> scan = workspace->getScan(i);
      if (!scan) continue;
      cells += scan->getNumPoints();
      returns += pointsWithReturn(*scan);
    }
    host->setStatusText(String(L"ScanStats: " + plural(static_cast<std::uint64_t>(scans), L"scan") + L", " +
                               plural(cells, L"cell") + L", " + plural(returns, L"point") + L" with a return"));
  }

 protected:
  ~CountTask() override = default;
};

}  // namespace

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE instance) {
  State& s = state();
  if (!host || !s.module.internalInit(instance)) return 1;
  s.host = host;
  // The task first: its command id is what the toolbar's button carries.
  if (!host->registerTask(SmartPtr<YVTask>(new CountTask), ID_SCANSTATS_COUNT, s.module)) return 1;
  if (!host->registerToolbar(L"ScanStats", IDR_SCANSTATS_TOOLBAR, s.module)) return 1;
  return 0;
}

YV_APP_EXPORT void yvAppShutdown() {
  State& s = state();
  s.host.reset();
  s.module.internalTerm();
}
