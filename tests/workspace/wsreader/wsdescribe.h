#pragma once
// A workspace as text through the public API alone: every scan's name, grid and every
// cell's point, as an app reads them. The cross-process tests compare what a new process
// reads with what the test's own process reads.
#include <charconv>
#include <string>

#include "yvpointxyzrgb.h"
#include "yvscan.h"
#include "yvworkspace.h"

namespace wsdescribe {

inline void putNumber(std::string& out, double v) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  out += ' ';
}

inline std::string describe(YV_1_1::YVWorkspace& ws) {
  using namespace YV_1_1;
  std::string out = "scans " + std::to_string(ws.getNumScans()) + "\n";
  for (int i = 0; i < ws.getNumScans(); ++i) {
    SmartPtr<YVScan> scan = ws.getScan(i);
    if (!scan) return out + "no scan " + std::to_string(i) + "\n";
    out += scan->getName().stringUTF8() + " " + std::to_string(scan->getNumCols()) + " x " +
           std::to_string(scan->getNumRows()) + " load " + std::to_string(scan->loadData()) + "\n";
    for (int row = 0; row < int(scan->getNumRows()); ++row) {
      for (int column = 0; column < int(scan->getNumCols()); ++column) {
        YVPointXYZRGB p;
        if (scan->getPoint(row, column, p) != YVMessages::YV_OK) return out + "no point\n";
        putNumber(out, p.getX());
        putNumber(out, p.getY());
        putNumber(out, p.getZ());
        out += std::to_string(p.getR()) + " " + std::to_string(p.getG()) + " " + std::to_string(p.getB()) + "\n";
      }
    }
  }
  return out;
}

}  // namespace wsdescribe
