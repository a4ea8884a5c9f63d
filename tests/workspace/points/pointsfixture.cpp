/*
 * Builds the known scans and the expected values that the point tests compare with. Two generated
 * PTX files are each read twice, by the plain parser here and by the library's importer. The
 * imported context is then saved to a workspace file and loaded into the context that the tests
 * use. From there on, known_[i] and scans_[i] must describe the same scan, so both follow the
 * import order. samePoint joins the two sides, one point at a time.
 */
#include "pointsfixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "uzlib/collectpoints.h"

namespace pointstest {

KnownScan readKnownScan(const std::string& ptxPath) {
  std::ifstream in(ptxPath);
  KnownScan s;
  std::string line;
  std::getline(in, line);
  s.columns = std::uint32_t(std::strtoul(line.c_str(), nullptr, 10));
  std::getline(in, line);
  s.rows = std::uint32_t(std::strtoul(line.c_str(), nullptr, 10));
  for (int i = 0; i < 4; ++i) std::getline(in, line);  // scanner position and axes
  for (int r = 0; r < 4; ++r) {
    std::getline(in, line);
    std::istringstream numbers(line);
    for (int c = 0; c < 4; ++c) numbers >> s.m[4 * r + c];
  }
  // Cells without a return keep their place, so a cell's index depends on its row and column
  // alone.
  s.cells.resize(std::size_t(s.columns) * s.rows);
  // Column by column in the file.
  for (std::uint32_t column = 0; column < s.columns; ++column) {
    for (std::uint32_t row = 0; row < s.rows; ++row) {
      std::getline(in, line);
      const char* p = line.c_str();
      char* end = nullptr;
      double v[7] = {};
      int n = 0;
      // n ends as the count of numbers on the line. After the fourth number of a grey line strtod
      // consumes nothing, end stays at p and the loop stops with n = 4; a coloured line runs to 7.
      for (; n < 7; ++n, p = end) {
        v[n] = std::strtod(p, &end);
        if (end == p) break;
      }
      // Stored as 32-bit floats relative to the scan.
      const double x = float(v[0]), y = float(v[1]), z = float(v[2]);
      Expected& e = s.cells[std::size_t(row) * s.columns + column];
      e.hit = x != 0 || y != 0 || z != 0;
      if (e.hit) {
        // Rotation rows times the point, then the translation (the matrix's rows 0-2 are
        // the images of the axes, row 3 the translation).
        const double* m = s.m;
        e.x = (x * m[0] + y * m[4] + z * m[8]) + m[12];
        e.y = (x * m[1] + y * m[5] + z * m[9]) + m[13];
        e.z = (x * m[2] + y * m[6] + z * m[10]) + m[14];
      }
      if (n == 7) {
        e.r = int(std::lround(v[4]));
        e.g = int(std::lround(v[5]));
        e.b = int(std::lround(v[6]));
      } else {
        // An intensity of 0.5 gives 1023.5, rounded to 1024, and 1024 / 8 = 128 for all three
        // channels; 1.0 gives 2047 / 8 = 255 in integer division.
        const long intensity = std::lround(std::clamp(v[3], 0.0, 1.0) * 2047.0);  // the grey scale's span
        e.r = e.g = e.b = int(std::min(255L, intensity / 8));
      }
    }
  }
  return s;
}

::testing::AssertionResult samePoint(YVPointXYZRGB a, const Expected& e) {
  const double tolerance = 1e-9;
  if (std::fabs(a.getX() - e.x) > tolerance || std::fabs(a.getY() - e.y) > tolerance ||
      std::fabs(a.getZ() - e.z) > tolerance || a.getR() != e.r || a.getG() != e.g || a.getB() != e.b) {
    return ::testing::AssertionFailure() << "got (" << a.getX() << ", " << a.getY() << ", " << a.getZ() << " | "
                                         << int(a.getR()) << " " << int(a.getG()) << " " << int(a.getB())
                                         << "), expected (" << e.x << ", " << e.y << ", " << e.z << " | " << e.r << " "
                                         << e.g << " " << e.b << ")";
  }
  return ::testing::AssertionSuccess();
}

void PointsTest::SetUp() {
  options_[0].columns = 40;
  options_[0].rows = 30;
  // Copied after the grid size is set, so the coloured scan also has 30 rows; its own 24 columns,
  // rotation and shift are set below.
  options_[1] = options_[0];
  options_[1].color = true;
  options_[1].columns = 24;
  options_[1].yawDegrees = -50;
  options_[1].tx = -3.25;
  const std::string ptx[2] = {dir_.file("grey.ptx"), dir_.file("color.ptx")};
  // A context for the import alone, gone when SetUp returns, so the tests see just what came back
  // from the saved file.
  wstest::OwnContext import;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ptxgen::writePtx(ptx[i], options_[i]));
    known_[i] = readKnownScan(ptx[i]);
    std::string message;
    ASSERT_EQ(uZ::importPtx(*import, ptx[i], &message), uZ::IoOk) << message;
  }
  // Saved and opened again: the scans can then be unloaded and loaded from the side file.
  const std::string path = dir_.file("site.yvws");
  uZ::ModelStorage saver(true);
  ASSERT_EQ(saver.save(*import, String::fromUTF8(path)), uZ::IoOk) << saver.lastError();
  ASSERT_TRUE(uZ::ModelStorage(true, context_.get()).load(String::fromUTF8(path), false, false, -1));
  workspace_ = SmartPtr<YVWorkspace::YVWorkspaceImpl>(new YVWorkspace::YVWorkspaceImpl(context_.get()));
  scans_ = wstest::scansOf(*context_);
  ASSERT_EQ(scans_.size(), 2u);
}

// Both settings are static and would outlive the test that changed them, reaching the jobs of the
// next one.
void PointsTest::TearDown() {
  uZ::CollectPointsJob::setBatchPoints(0);
  uZ::JobManagerCompletion::setRunHook(nullptr);
}

// Each call makes a separate handle, but handles for the same i share one scan object, so loading
// through one is seen through the other.
SmartPtr<YVScan> PointsTest::scan(std::size_t i) const {
  return SmartPtr<YVScan>(new YVScan(*new YVScanImpl(scans_[i], workspace_)));
}

}  // namespace pointstest
