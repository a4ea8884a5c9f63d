// PTX import: the points as the generator made them, and files that are refused whole.
#include <cmath>
#include <fstream>

#include "attributes/attr.h"
#include "wstestsupport.h"
#include "yvpointxyzrgb.h"

namespace wstest {
namespace {

// Checks a PTX reader and importer against files written on the spot in a temporary directory. One
// test has the generator write a scan and compares each imported cell with what the generator
// reports for the same column and row. Another feeds hand-written bad texts to a single context
// and checks code, message and scan count after each, so anything a refused import left behind
// would show. The last maps known intensities to grey levels. The helper writes in binary mode, so
// line ends reach the disk exactly as given, and its temporary stream is closed before the call
// returns.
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
    // The scan is moved out of the result, so everything below has to go through the scan object
    // and its point set.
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
        // Positions are compared for misses too, so the generator's cell has to carry the
        // coordinates the import gives for a ray without a hit.
        EXPECT_NEAR(p.x, want.x, 1e-5);
        EXPECT_NEAR(p.y, want.y, 1e-5);
        EXPECT_NEAR(p.z, want.z, 1e-5);
        EXPECT_EQ(got.hasColor(), color);
        // A miss is expected black in a coloured scan. Red and blue are the two values that a
        // swapped channel order would exchange.
        if (color) {
          EXPECT_EQ(got.red(), want.hit ? want.r : 0);
          EXPECT_EQ(got.blue(), want.hit ? want.b : 0);
        } else {
          // A miss in a grey scan reads as middle grey: 0.5 * 2047 = 1023.5. The tolerance of 0.6
          // accepts the whole number on either side, 1023 or 1024.
          const double i = want.hit ? want.intensity : 0.5;
          EXPECT_NEAR(got.getIntensity(), i * 2047.0, 0.6);
        }
      }
    }
    EXPECT_GT(misses, 0);  // the window lets rays out
    // Columns run from 0 to 16, so 17 is the first one outside the grid.
    EXPECT_EQ(set->getCellIndex(static_cast<int>(o.columns), 0), uZ::PointData::NoCell);
    // The sign of the sine at (0, 1) and the translation in row 3 together pin the layout: a
    // transposed matrix would have -0.5 at (0, 1) and the translation in the last column.
    const YV_1_1::Mat4d<double>& m = scan->calcTrafoTo(nullptr);
    EXPECT_NEAR(m(0, 0), std::cos(30.0 * M_PI / 180), 1e-6);
    EXPECT_NEAR(m(0, 1), std::sin(30.0 * M_PI / 180), 1e-6);
    EXPECT_DOUBLE_EQ(m(3, 0), 10.0);
    EXPECT_DOUBLE_EQ(m(3, 2), 1.5);
    // The cast gives null both for an absent attribute and for one of another type, so the
    // assertion below has to stop the test before the pointer is used.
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
  // The message is only a part of the expected text, looked up with find, so a case can pin the
  // line number or just a key phrase.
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
      {"point not finite", header + "1 2 3 0.5\n1 2 nan 0.5\n", uZ::IoBadFormat,
       "line 12: expected 4 numbers (a point, as the scan's first): a number that is not finite (\"nan\")"},
      {"colour out of range", header + "1 2 3 0.5 1 2 300\n1 2 3 0.5 1 2 3\n", uZ::IoBadFormat, "colour"},
      {"second scan truncated", header + "1 2 3 0.5\n1 2 3 0.5\n2\n", uZ::IoTruncated, "ends before"},
      {"two signs", header + "1 2 +-3 0.5\n1 2 3 0.5\n", uZ::IoBadFormat, "\"+-3\" is not a number"},
      {"blank first point line", header + "\n1 2 3 0.5\n        \n", uZ::IoBadFormat,
       "expected 4 or 7 numbers (a point), found 0"},
      {"eight numbers", header + "1 2 3 0.5 1 2 3 4\n1 2 3 0.5\n", uZ::IoBadFormat,
       "line 11: expected 4 or 7 numbers (a point), found 8"},
      {"a comma in a number", header + "1 2 3 0,5\n1 2 3 0.5\n", uZ::IoBadFormat,
       "line 11: expected 4 or 7 numbers (a point): a comma in a number (\"0,5\")"},
      {"beyond a float", header + "1 2 3 0.5\n1 1e39 3 0.5\n", uZ::IoBadFormat,
       "line 12: a coordinate beyond the range of a 32-bit float"},
      {"beyond a float, negative", header + "-3.5e38 2 3 0.5\n1 2 3 0.5\n", uZ::IoBadFormat,
       "line 11: a coordinate beyond"},
      {"beyond a double", header + "1 2 3 0.5\n1 2 1e400 0.5\n", uZ::IoBadFormat, "out of range"},
      {"transposed matrix",
       "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 10\n0 1 0 -4\n0 0 1 1.5\n0 0 0 1\n1 2 3 0.5\n1 2 3 0.5\n",
       uZ::IoBadFormat, "line 10: a transformation whose fourth column is not 0 0 0 1"},
      {"byte-order mark", "\xEF\xBB\xBF" + header + "1 2 3 0.5\n1 2 3 0.5\n", uZ::IoBadFormat,
       "line 1: the file starts with a byte-order mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir.file("bad.ptx"), c.text);
    // A fresh string for each case, so text left from an earlier one can't satisfy the search.
    std::string message;
    EXPECT_EQ(uZ::importPtx(*context, dir.file("bad.ptx"), &message), c.code);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(scansOf(*context).size(), 1u);
  }
  std::string message;
  // A file that isn't there has its own code, apart from the ones for bad or truncated content.
  EXPECT_EQ(uZ::importPtx(*context, dir.file("missing.ptx"), &message), uZ::IoNotFound);

  // The largest float is still one.
  writeText(dir.file("edge.ptx"), header + "3.4028234e38 -3.4028234e38 0 0.5\n1 2 3 0.5\n");
  EXPECT_EQ(uZ::importPtx(*context, dir.file("edge.ptx"), &message), uZ::IoOk) << message;
  EXPECT_EQ(scansOf(*context).size(), 2u);

  // Two scans in one file, CRLF line ends and blank lines between them, are fine.
  std::string two = header + "1 2 3 0.5\n1 2 3 0.5\n\n" + header + "4 5 6 0.25\n0 0 0 0\n";
  // Inserting at i pushes the newline to i + 1, so the search resumes at i + 2. Resuming any
  // earlier would find the same newline again and never end.
  for (std::size_t i = two.find('\n'); i != std::string::npos; i = two.find('\n', i + 2)) two.insert(i, "\r");
  writeText(dir.file("two.ptx"), two);
  EXPECT_EQ(uZ::importPtx(*context, dir.file("two.ptx"), &message), uZ::IoOk) << message;
  // Two scans from before plus both from this file.
  EXPECT_EQ(scansOf(*context).size(), 4u);
}

// Intensities in [0, 1] span the grey levels: 0.75 reads three quarters of white.
TEST(PtxImport, IntensitiesSpanTheGreyLevels) {
  TempDir dir;
  // Five columns of one row, so record c is the point on the c-th point line.
  const std::string header = "5\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  writeText(dir.file("grey.ptx"), header + "1 0 0 0\n1 0 0 0.25\n1 0 0 0.5\n1 0 0 0.75\n1 0 0 1\n");
  uZ::PtxResult read = uZ::PtxReader::read(dir.file("grey.ptx"));
  ASSERT_EQ(read.code, uZ::IoOk) << read.message;
  // Scaled by 255 and rounded to the nearest level: 0.25 gives 63.75, so 64; 0.5 gives 127.5, so
  // 128; 0.75 gives 191.25, so 191.
  const int greys[] = {0, 64, 128, 191, 255};
  for (std::uint32_t c = 0; c < 5; ++c) {
    uZ::ScanRecord r;
    // The records lie back to back in one buffer, Bytes apart, so the offset is c times that size.
    std::memcpy(r.data(), read.scans[0].records.get() + c * uZ::ScanRecord::Bytes, uZ::ScanRecord::Bytes);
    EXPECT_EQ(int(YV_1_1::YVPointXYZRGB(r).getR()), greys[c]) << c;
  }
}

}  // namespace
}  // namespace wstest
