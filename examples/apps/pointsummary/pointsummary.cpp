// PointSummary: registers one task, "Write", that reads the open workspace's points through
// every kind of iterator the API has and writes what it read to a file beside the workspace
// ("<workspace file>.summary.txt"):
//   - each scan's iterator: its points with a return, their bounding box and mean colour;
//   - the point cloud's iterator: every point of the workspace, collected in the background;
//   - a box selection's iterator: the points inside the bounding box of all of them;
//   - the user's current selection, when there is one.
// The status text names the file. All three counts agree for a workspace that is not
// being changed meanwhile.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "yvapp.h"
#include "yvapphost.h"
#include "yvbase/module.h"
#include "yvpointcloud.h"
#include "yvpointiterator.h"
#include "yvpointselection.h"
#include "yvpointxyzrgb.h"
#include "yvscan.h"
#include "yvtask.h"
#include "yvworkspace.h"

using namespace YV_1_1;

namespace {

constexpr unsigned kWriteCommand = 7401;

struct State {
  Module module;
  SmartPtr<YVAppHost> host;
};

State& state() {
  static State s;
  return s;
}

// What an iterator gave: how many points, their bounding box, their mean colour.
struct Tally {
  std::uint64_t points = 0;
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};
  double rgb[3] = {0, 0, 0};

  void add(YVPointXYZRGB p) {
    const double v[3] = {p.getX(), p.getY(), p.getZ()};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
    rgb[0] += p.getR();
    rgb[1] += p.getG();
    rgb[2] += p.getB();
    ++points;
  }
  void add(const Tally& t) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], t.lo[a]);
      hi[a] = std::max(hi[a], t.hi[a]);
      rgb[a] += t.rgb[a];
    }
    points += t.points;
  }
  std::string text() const {
    if (points == 0) return "0 points";
    char out[256];
    std::snprintf(out, sizeof out, "%llu points, box %.3f %.3f %.3f .. %.3f %.3f %.3f, mean colour %.0f %.0f %.0f",
                  static_cast<unsigned long long>(points), lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], rgb[0] / points,
                  rgb[1] / points, rgb[2] / points);
    return out;
  }
};

Tally tally(const SmartPtr<YVPointIterator>& it) {
  Tally t;
  while (it && it->next()) t.add(it->currentPoint());
  return t;
}

std::string summaryOf(YVWorkspace& workspace) {
  std::string out = "PointSummary of " + workspace.getWorkspacePath().stringUTF8() + "\n";
  Tally scans;
  for (int i = 0; i < workspace.getNumScans(); ++i) {
    SmartPtr<YVScan> scan = workspace.getScan(i);
    if (!scan) continue;
    const Tally t = tally(scan->iterator());
    scans.add(t);
    out +=
        "scan " + std::to_string(i + 1) + " " + scan->getName().stringUTF8() + " (scan iterator): " + t.text() + "\n";
  }
  out += "all scans (scan iterators): " + scans.text() + "\n";
  SmartPtr<YVPointCloud> cloud = workspace.getPointCloud();
  out += "point cloud (point-cloud iterator): " + (cloud ? tally(cloud->iterator()).text() : "none") + "\n";
  if (scans.points > 0) {
    // A box a little larger than every point: the selection holds them all.
    const YVBoundingBoxTemplate<float> box(
        {static_cast<float>(scans.lo[0] - 1), static_cast<float>(scans.lo[1] - 1), static_cast<float>(scans.lo[2] - 1)},
        {static_cast<float>(scans.hi[0] + 1), static_cast<float>(scans.hi[1] + 1),
         static_cast<float>(scans.hi[2] + 1)});
    SmartPtr<YVPointSelection> inside = workspace.createSelection(box);
    out += "box selection (block-selection iterator): " + (inside ? tally(inside->iterator()).text() : "none") + "\n";
  }
  SmartPtr<YVPointSelection> current = workspace.getCurrentSelection();
  out += "current selection: " + (current ? tally(current->iterator()).text() : "none") + "\n";
  return out;
}

class WriteTask : public YVTask {
 public:
  WriteTask() : YVTask(L"Write") {}

  void perform() override {
    const SmartPtr<YVAppHost>& host = state().host;
    if (!host) return;
    SmartPtr<YVWorkspace> workspace = host->getWorkspace();
    if (!workspace) {
      host->setStatusText(L"PointSummary: no workspace is open");
      return;
    }
    const std::string path = workspace->getWorkspacePath().stringUTF8() + ".summary.txt";
    const std::string summary = summaryOf(*workspace);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
    const bool written = file && std::fwrite(summary.data(), 1, summary.size(), file.get()) == summary.size() &&
                         std::fclose(file.release()) == 0;
    host->setStatusText(String::fromUTF8((written ? "PointSummary: wrote " : "PointSummary: cannot write ") + path));
  }

 protected:
  ~WriteTask() override = default;
};

}  // namespace

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE instance) {
  State& s = state();
  if (!host || !s.module.internalInit(instance)) return 1;
  s.host = host;
  return host->registerTask(SmartPtr<YVTask>(new WriteTask), kWriteCommand, s.module) ? 0 : 1;
}

YV_APP_EXPORT void yvAppShutdown() {
  State& s = state();
  s.host.reset();
  s.module.internalTerm();
}
