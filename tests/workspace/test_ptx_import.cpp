// PTX import: the points as the generator made them, and files that are refused whole.
#include <cmath>
#include <fstream>

#include "attributes/attr.h"
#include "wstestsupport.h"

namespace wstest {
namespace {

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PtxImport, CellsKeepGridPositionIntensityColourAndTransformation) {
  TempDir dir;
  for (bool color : {false, true}) {
    SCOPED_TRACE(color);
    ptxgen::Options o;
    o.columns = 17;  // not a multiple of anything: a column/row mix-up shows
    o.rows = 11;
    o.color = color;
    ASSERT_TRUE(ptxgen::writePtx(dir.file("scan.ptx"), o));
    uZ::PtxResult read = uZ::PtxReader::read(dir.file("scan.ptx"));
    ASSERT_EQ(read.code, uZ::IoOk) << read.message;
    ASSERT_EQ(read.scans.size(), 1u);
    SmartPtr<uZ::PtSetObject> scan = uZ::makeScanObject(std::move(read.scans[0]), L"s");
    SmartPtr<uZ::PointSet> set = scan->getPointSet();
    ASSERT_EQ(set->getNumCols(), o.columns);
    ASSERT_EQ(set->getNumRows(), o.rows);
    EXPECT_TRUE(scan->isDataLoaded());
    int misses = 0;
    for (std::uint32_t c = 0; c < o.columns; ++c) {
      for (std::uint32_t r = 0; r < o.rows; ++r) {
        const ptxgen::Cell want = ptxgen::cellAt(o, c, r);
        uZ::ScanRecord got;
        ASSERT_TRUE(set->readPoint(set->getCellIndex(static_cast<int>(c), static_cast<int>(r)), got));
        const auto p = got.getPosition();
        misses += want.hit ? 0 : 1;
        EXPECT_NEAR(p.x, want.x, 1e-5);
        EXPECT_NEAR(p.y, want.y, 1e-5);
        EXPECT_NEAR(p.z, want.z, 1e-5);
        EXPECT_EQ(got.hasColor(), color);
        if (color) {
          EXPECT_EQ(got.red(), want.hit ? want.r : 0);
          EXPECT_EQ(got.blue(), want.hit ? want.b : 0);
        } else {
          const double i = want.hit ? want.intensity : 0.5;
          EXPECT_NEAR(got.getIntensity(), i * 4095.0, 0.6);
        }
      }
    }
    EXPECT_GT(misses, 0);  // the window lets rays out
    EXPECT_EQ(set->getCellIndex(static_cast<int>(o.columns), 0), uZ::PointData::NoCell);
    const YV_1_1::Mat4d<double>& m = scan->calcTrafoTo(nullptr);
    EXPECT_NEAR(m(0, 0), std::cos(30.0 * M_PI / 180), 1e-6);
    EXPECT_NEAR(m(0, 1), std::sin(30.0 * M_PI / 180), 1e-6);
    EXPECT_DOUBLE_EQ(m(3, 0), 10.0);
    EXPECT_DOUBLE_EQ(m(3, 2), 1.5);
    auto* pos =
        dynamic_cast<uZ::Attr<YV_1_1::Vec3d<double>>*>(scan->getAttribute(uZ::PtSetObject::ScannerPositionToken));
    ASSERT_NE(pos, nullptr);
    EXPECT_DOUBLE_EQ(pos->valueHolder()->value.x, 10.0);
  }
}

TEST(PtxImport, MalformedFilesAreRefusedWholeAndLeaveTheWorkspaceAsItWas) {
  TempDir dir;
  ptxgen::Options o;
  o.columns = 3;
  o.rows = 2;
  ASSERT_TRUE(ptxgen::writePtx(dir.file("good.ptx"), o));
  OwnContext context;
  ASSERT_EQ(uZ::importPtx(*context, dir.file("good.ptx")), uZ::IoOk);
  ASSERT_EQ(scansOf(*context).size(), 1u);

  const std::string header = "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  struct Case {
    const char* name;
    std::string text;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", uZ::IoBadFormat, "no scan"},
      {"zero columns", "0\n1\n", uZ::IoBadFormat, "0 columns"},
      {"zero rows", "1\n0\n", uZ::IoBadFormat, "0 rows"},
      {"columns not a number", "two\n1\n", uZ::IoBadFormat, "number of columns"},
      {"short header", "2\n1\n0 0 0\n", uZ::IoTruncated, "ends before"},
      {"axes line short", "2\n1\n0 0 0\n1 0\n", uZ::IoBadFormat, "3 numbers"},
      {"matrix not a number", "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 x 0\n", uZ::IoBadFormat, "4 numbers"},
      {"more cells than the file holds", "4000000\n5000000\n" + header.substr(4) + "1 2 3 0.5\n", uZ::IoTruncated,
       "more than the file holds"},
      {"truncated points", header + "1.000000 2.000000 3.000000 0.500000\n", uZ::IoTruncated, "ends before"},
      {"short point row", header + "1 2 3 0.5\n1 2 3\n", uZ::IoBadFormat, "4 numbers"},
      {"colour and grey mixed", header + "1 2 3 0.5 1 2 3\n1 2 3 0.5\n", uZ::IoBadFormat, "7 numbers"},
      {"point not a number", header + "1 2 3 0.5\n1 2 nan 0.5\n", uZ::IoBadFormat, "4 numbers"},
      {"colour out of range", header + "1 2 3 0.5 1 2 300\n1 2 3 0.5 1 2 3\n", uZ::IoBadFormat, "colour"},
      {"second scan truncated", header + "1 2 3 0.5\n1 2 3 0.5\n2\n", uZ::IoTruncated, "ends before"},
      {"two signs", header + "1 2 +-3 0.5\n1 2 3 0.5\n", uZ::IoBadFormat, "4 numbers"},
      {"blank first point line", header + "\n1 2 3 0.5\n        \n", uZ::IoBadFormat, "4 numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir.file("bad.ptx"), c.text);
    std::string message;
    EXPECT_EQ(uZ::importPtx(*context, dir.file("bad.ptx"), &message), c.code);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(scansOf(*context).size(), 1u);
  }
  std::string message;
  EXPECT_EQ(uZ::importPtx(*context, dir.file("missing.ptx"), &message), uZ::IoNotFound);

  // Two scans in one file, CRLF line ends and blank lines between them, are fine.
  std::string two = header + "1 2 3 0.5\n1 2 3 0.5\n\n" + header + "4 5 6 0.25\n0 0 0 0\n";
  for (std::size_t i = two.find('\n'); i != std::string::npos; i = two.find('\n', i + 2)) two.insert(i, "\r");
  writeText(dir.file("two.ptx"), two);
  EXPECT_EQ(uZ::importPtx(*context, dir.file("two.ptx"), &message), uZ::IoOk) << message;
  EXPECT_EQ(scansOf(*context).size(), 3u);
}

}  // namespace
}  // namespace wstest
