// Scans unloaded and loaded again while the workspace file changes under them, and scans
// that are not in memory when the point cloud or a box selection is read.
#include <functional>

#include "pointsfixture.h"
#include "private_files/yvpointcloudimpl.h"
#include "uzlib/collectpoints.h"
#include "yvpointcloud.h"
#include "yvpointselection.h"
#include "yvworkspace.h"

namespace pointstest {
namespace {

int count(YVPointIterator& it) {
  int n = 0;
  while (it.next()) ++n;
  return n;
}

// Another handle on the same workspace file removes a scan and saves: this handle's scans
// still reload their own points, from the file they were opened from.
TEST_F(PointsTest, ReloadAfterAnotherHandleSavedTheFileReadsTheOpenedPoints) {
  const std::string path = dir_.file("site.yvws");
  {
    wstest::OwnContext other;
    ASSERT_TRUE(uZ::ModelStorage(true, other.get()).load(String::fromUTF8(path), false, false, -1));
    const auto scans = wstest::scansOf(*other);
    {
      uZ::AllocMain lock(true, other.get());
      ASSERT_TRUE(other->root()->getChild(0)->rmChild(scans[0].get()));
    }
    ASSERT_EQ(uZ::ModelStorage(true).save(*other, String::fromUTF8(path)), uZ::IoOk);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SmartPtr<YVScan> s = scan(i);
    ASSERT_EQ(s->unloadData(), YVMessages::YV_OK);
    ASSERT_EQ(s->loadData(), YVMessages::YV_OK);
    const KnownScan& k = known_[i];
    for (std::uint32_t row = 0; row < k.rows; ++row)
      for (std::uint32_t column = 0; column < k.columns; ++column) {
        YVPointXYZRGB p;
        ASSERT_EQ(s->getPoint(int(row), int(column), p), YVMessages::YV_OK);
        ASSERT_TRUE(samePoint(p, k.at(row, column))) << row << ", " << column;
      }
  }
}

// One of the scans unloaded: the cloud and a box selection still hold all points, and the
// scan is unloaded again afterwards. The cloud is read to its end before the selection is
// made: its job loads the unloaded scan for a moment, and a selection job that meets the
// scan locked for that load gives up (reads never wait).
TEST_F(PointsTest, UnloadedScanStaysInTheCloudAndInBoxSelections) {
  SmartPtr<YVWorkspace> ws(new YVWorkspace(workspace_));
  ws->init();
  const YVBoundingBoxTemplate<float> everywhere{{-1000, -1000, -1000}, {1000, 1000, 1000}};
  const auto read = [&] {
    SmartPtr<YVPointIterator> cloud =
        SmartPtr<YVPointCloud>(new YVPointCloud(*new YVPointCloudImpl(workspace_)))->iterator();
    const int inCloud = cloud ? count(*cloud) : -1;
    SmartPtr<YVPointSelection> box = ws->createSelection(everywhere);
    SmartPtr<YVPointIterator> selected = box ? box->iterator() : SmartPtr<YVPointIterator>();
    return std::pair<int, int>(inCloud, selected ? count(*selected) : -1);
  };
  const std::pair<int, int> all = read();
  int withReturn = 0;
  for (const KnownScan& k : known_)
    for (const Expected& e : k.cells) withReturn += e.hit ? 1 : 0;
  ASSERT_EQ(all.first, withReturn);
  ASSERT_EQ(all.second, withReturn);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(scan(i)->unloadData(), YVMessages::YV_OK);
    EXPECT_EQ(read(), all);
    EXPECT_FALSE(scan(i)->dataLoaded());
    EXPECT_TRUE(scan(1 - i)->dataLoaded());
    ASSERT_EQ(scan(i)->loadData(), YVMessages::YV_OK);
  }
}

// Two readers of an unloaded scan: the first loads it, and lets go of it (unloading it)
// after the second found it loaded but before the second's lock. The second reader still
// reads the whole scan, and the scan is unloaded again once both are done.
TEST_F(PointsTest, ReaderThatFoundTheScanLoadedKeepsItWhenTheLoaderLetsGo) {
  SmartPtr<YVWorkspace> ws(new YVWorkspace(workspace_));
  ws->init();
  const YVBoundingBoxTemplate<float> everywhere{{-1000, -1000, -1000}, {1000, 1000, 1000}};
  int inScan0 = 0, withReturn = 0;
  for (const Expected& e : known_[0].cells) inScan0 += e.hit ? 1 : 0;
  for (const KnownScan& k : known_)
    for (const Expected& e : k.cells) withReturn += e.hit ? 1 : 0;
  const struct {
    const char* name;
    std::function<int()> read;
    int expected;
  } readers[] = {
      {"scan iterator",
       [&] {
         SmartPtr<YVPointIterator> it = scan(0)->iterator();
         return it ? count(*it) : -1;
       },
       inScan0},
      {"point cloud",
       [&] {
         SmartPtr<YVPointIterator> it =
             SmartPtr<YVPointCloud>(new YVPointCloud(*new YVPointCloudImpl(workspace_)))->iterator();
         return it ? count(*it) : -1;
       },
       withReturn},
      {"box selection",
       [&] {
         SmartPtr<YVPointSelection> box = ws->createSelection(everywhere);
         SmartPtr<YVPointIterator> it = box ? box->iterator() : SmartPtr<YVPointIterator>();
         return it ? count(*it) : -1;
       },
       withReturn},
  };
  uZ::PointData& data = pointData(0);
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.name);
    ASSERT_EQ(scan(0)->unloadData(), YVMessages::YV_OK);
    SmartPtr<YVPointIterator> first = scan(0)->iterator();  // loads the scan and holds it
    ASSERT_TRUE(scan(0)->dataLoaded());
    uZ::PointData::setTryLockHook([&](uZ::PointData& tried) {
      if (&tried != &data) return;
      uZ::PointData::setTryLockHook(nullptr);
      first = nullptr;
    });
    const int got = reader.read();
    uZ::PointData::setTryLockHook(nullptr);
    EXPECT_FALSE(first);  // the hook ran
    EXPECT_EQ(got, reader.expected);
    EXPECT_FALSE(scan(0)->dataLoaded());
    ASSERT_EQ(scan(0)->loadData(), YVMessages::YV_OK);
  }
}

// A reader loaded an unloaded scan for itself, and an app loads the scan meanwhile: when the
// reader is done the app's scan stays loaded and readable.
TEST_F(PointsTest, LoadDuringAReadersOwnLoadKeepsTheScanLoaded) {
  SmartPtr<YVScan> app = scan(0);
  ASSERT_EQ(app->unloadData(), YVMessages::YV_OK);
  SmartPtr<YVPointIterator> reader = scan(0)->iterator();  // loads the scan for itself
  ASSERT_TRUE(reader);
  ASSERT_EQ(app->loadData(), YVMessages::YV_OK);
  reader = nullptr;
  EXPECT_TRUE(app->dataLoaded());
  YVPointXYZRGB p;
  EXPECT_EQ(app->getPoint(1, 1, p), YVMessages::YV_OK);
  EXPECT_TRUE(samePoint(p, known_[0].at(1, 1)));
  // The app's unload is the one that lets go of it.
  ASSERT_EQ(app->unloadData(), YVMessages::YV_OK);
  EXPECT_FALSE(app->dataLoaded());
}

}  // namespace
}  // namespace pointstest
