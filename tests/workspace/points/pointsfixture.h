#pragma once
// Two known scans (one grey, one coloured, each registered with a rotation about z and a
// translation) saved as a workspace and opened again into a context of the test's own, so
// that they can be unloaded and loaded. What each cell must give is read from the PTX files
// by the test's own parser and transformed here in double precision, independently of the
// library.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "private_files/yvscanimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "wstestsupport.h"
#include "yvpointxyzrgb.h"
#include "yvscan.h"

namespace pointstest {

namespace uZ = uZv7m5p1i3199t0;
using namespace YV_1_1;

// What the test expects of one cell.
struct Expected {
  double x = 0, y = 0, z = 0;  // global; 0, 0, 0 without return
  int r = 0, g = 0, b = 0;
  bool hit = false;
};

// A PTX scan as the test reads it: the grid, the matrix, and each cell in global
// coordinates (cells row by row).
struct KnownScan {
  std::uint32_t columns = 0, rows = 0;
  double m[16] = {};
  std::vector<Expected> cells;
  const Expected& at(std::uint32_t row, std::uint32_t column) const {
    return cells[std::size_t(row) * columns + column];
  }
};

KnownScan readKnownScan(const std::string& ptxPath);

// Whether an API point is the expected one (coordinates to 1e-9, colour exactly).
::testing::AssertionResult samePoint(YVPointXYZRGB actual, const Expected& expected);

class PointsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new handle on scan i (0 grey, 1 coloured).
  SmartPtr<YVScan> scan(std::size_t i) const;
  uZ::PtSetObject& scanObject(std::size_t i) const { return *scans_[i]; }
  uZ::PointData& pointData(std::size_t i) const { return scans_[i]->getPointSet()->getPointData(); }

  wstest::TempDir dir_;
  ptxgen::Options options_[2];
  KnownScan known_[2];
  wstest::OwnContext context_;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
  std::vector<SmartPtr<uZ::PtSetObject>> scans_;
};

}  // namespace pointstest
