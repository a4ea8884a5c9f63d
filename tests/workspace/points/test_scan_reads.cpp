// Reads of a scan: single points and rectangles in global coordinates, the grid's limits,
// loading and unloading, and the single-try point lock.
#include <atomic>
#include <functional>
#include <thread>

#include "pointsfixture.h"
#include "private_files/pointreads.h"
#include "testsupport.h"
#include "yvpointcloud.h"
#include "yvworkspace.h"

namespace pointstest {
namespace {

constexpr YV_RESULT kOk = YVMessages::YV_OK;
constexpr YV_RESULT kNoData = YVMessages::YV_FAILED;
constexpr YV_RESULT kLocked = YVMessages::YV_POINT_LOCK_REFUSED;

// A point no read gives, to see that a failed read leaves it alone.
const YVPointXYZRGB kMarker(-7, -7, -7, 7, 7, 7);

TEST_F(PointsTest, GetPointGivesEveryCellInGlobalCoordinates) {
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SmartPtr<YVScan> s = scan(i);
    const KnownScan& k = known_[i];
    ASSERT_EQ(s->getNumCols(), k.columns);
    ASSERT_EQ(s->getNumRows(), k.rows);
    EXPECT_EQ(s->getNumPoints(), std::uint64_t{k.columns} * k.rows);
    int misses = 0;
    for (std::uint32_t row = 0; row < k.rows; ++row) {
      for (std::uint32_t column = 0; column < k.columns; ++column) {
        YVPointXYZRGB p = kMarker;
        ASSERT_EQ(s->getPoint(int(row), int(column), p), kOk);
        ASSERT_TRUE(samePoint(p, k.at(row, column))) << "row " << row << " column " << column;
        misses += k.at(row, column).hit ? 0 : 1;
      }
    }
    // The scans have cells without return (the window), which stay at the origin.
    EXPECT_GT(misses, 0);
    const Mat4d<double> m = s->getTrafoToGlobal();
    for (int e = 0; e < 16; ++e) EXPECT_EQ(m[unsigned(e)], k.m[e]);
  }
}

TEST_F(PointsTest, GetPointOutsideTheGridGivesNoPoint) {
  SmartPtr<YVScan> s = scan(0);
  const int rows = int(known_[0].rows), columns = int(known_[0].columns);
  const struct {
    int row, column;
  } outside[] = {{-1, 0}, {0, -1}, {rows, 0}, {0, columns}, {rows, columns}, {-2147483647 - 1, 3}};
  for (const auto& c : outside) {
    YVPointXYZRGB p = kMarker;
    EXPECT_EQ(s->getPoint(c.row, c.column, p), kNoData) << c.row << ", " << c.column;
  }
}

TEST_F(PointsTest, GetPointsGivesRectanglesInsideTheGridOnly) {
  SmartPtr<YVScan> s = scan(1);
  const KnownScan& k = known_[1];
  const LONG cols = LONG(k.columns), rows = LONG(k.rows);
  const struct {
    RECT rect;
    YV_RESULT result;
  } cases[] = {
      {{0, 0, cols, rows}, kOk},  // the whole grid
      {{2, 1, 4, 3}, kOk},        // an inner block
      {{cols - 1, rows - 1, cols, rows}, kOk},
      {{0, 0, 0, 0}, kOk},                // all zero: no rows
      {{0, 0, cols + 1, rows}, kNoData},  // one column wider
      {{0, 0, cols, rows + 1}, kNoData},
      {{-1, 0, 3, 3}, kNoData},
      {{5, 5, 5, 9}, kNoData},  // empty, not all zero
      {{4, 2, 3, 5}, kNoData},  // left of right
  };
  for (const auto& c : cases) {
    const RECT& r = c.rect;
    SCOPED_TRACE(::testing::Message() << r.left << " " << r.top << " " << r.right << " " << r.bottom);
    YVArray<YVArray<YVPointXYZRGB>> points(3);
    EXPECT_EQ(s->getPoints(r, points), c.result);
    if (c.result != kOk) {
      EXPECT_EQ(points.size(), 3u);  // untouched
      continue;
    }
    ASSERT_EQ(points.size(), std::size_t(r.bottom - r.top));
    for (LONG row = r.top; row < r.bottom; ++row) {
      ASSERT_EQ(points[std::size_t(row - r.top)].size(), std::size_t(r.right - r.left));
      for (LONG column = r.left; column < r.right; ++column)
        ASSERT_TRUE(samePoint(points[std::size_t(row - r.top)][std::size_t(column - r.left)],
                              k.at(std::uint32_t(row), std::uint32_t(column))))
            << row << ", " << column;
    }
  }
}

TEST_F(PointsTest, UnloadedScanGivesNothingUntilLoadedAgain) {
  SmartPtr<YVScan> s = scan(0);
  ASSERT_TRUE(s->dataLoaded());
  EXPECT_EQ(s->loadData(), kOk);  // loaded already
  EXPECT_EQ(s->unloadData(), kOk);
  EXPECT_FALSE(s->dataLoaded());
  EXPECT_EQ(s->unloadData(), kOk);  // unloaded already
  YVPointXYZRGB p = kMarker;
  EXPECT_EQ(s->getPoint(1, 1, p), kNoData);
  EXPECT_EQ(p, kMarker);
  YVArray<YVArray<YVPointXYZRGB>> points;
  EXPECT_EQ(s->getPoints({0, 0, 0, 0}, points), kNoData);
  EXPECT_EQ(s->getNumRows(), known_[0].rows);  // the grid is known without the points

  EXPECT_EQ(s->loadData(), kOk);
  EXPECT_TRUE(s->dataLoaded());
  EXPECT_EQ(s->getPoint(3, 5, p), kOk);
  EXPECT_TRUE(samePoint(p, known_[0].at(3, 5)));
}

TEST_F(PointsTest, ReadsRefusedAtOnceWhileSomeoneElseHoldsThePoints) {
  SmartPtr<YVScan> s = scan(0);
  pointData(0).lock(uZ::PointData::ExclusiveLock);
  YVPointXYZRGB p = kMarker;
  EXPECT_EQ(s->getPoint(0, 0, p), kLocked);
  EXPECT_EQ(p, kMarker);
  YVArray<YVArray<YVPointXYZRGB>> points(2);
  EXPECT_EQ(s->getPoints({0, 0, 2, 2}, points), kLocked);
  EXPECT_EQ(points.size(), 2u);
  SmartPtr<YVPointIterator> it = s->iterator();
  ASSERT_TRUE(it);
  EXPECT_FALSE(it->next());
  pointData(0).unlock(uZ::PointData::ExclusiveLock);
  EXPECT_EQ(s->getPoint(0, 0, p), kOk);
  // The empty iterator holds nothing: an exclusive holder gets in.
  EXPECT_TRUE(pointData(0).tryLock(uZ::PointData::ExclusiveLock));
  pointData(0).unlock(uZ::PointData::ExclusiveLock);
}

TEST_F(PointsTest, HandlesOfOneScanCompareEqualAndClosedWorkspaceGivesNothing) {
  EXPECT_TRUE(*scan(0) == *scan(0));
  EXPECT_FALSE(*scan(0) == *scan(1));
  SmartPtr<YVScan> s = scan(1);
  workspace_->onWorkspaceDestroyed();
  YVPointXYZRGB p = kMarker;
  EXPECT_EQ(s->getPoint(0, 0, p), kNoData);
  EXPECT_EQ(s->getNumRows(), 0u);
  EXPECT_EQ(s->getNumPoints(), 0u);
  EXPECT_EQ(s->getTrafoToGlobal(), Mat4d<double>(1));
  EXPECT_EQ(s->loadData(), YVMessages::YV_FAILED);
  EXPECT_FALSE(s->iterator());
}

// An unload that lands between a read's first look at "loaded" and its lock: a single read
// then finds nothing to read instead of freed records; an iterator holds the records from
// its first look, so it reads the whole scan and the unload takes effect once it is gone.
TEST_F(PointsTest, UnloadBeforeTheLockLeavesNothingToRead) {
  SmartPtr<YVScan> s = scan(0);
  const std::function<void(YVArray<YVArray<YVPointXYZRGB>>&, YVPointXYZRGB&, YV_RESULT&)> reads[] = {
      [&](auto&, YVPointXYZRGB& p, YV_RESULT& r) { r = s->getPoint(2, 2, p); },
      [&](YVArray<YVArray<YVPointXYZRGB>>& a, auto&, YV_RESULT& r) {
        r = s->getPoints({0, 0, 3, 3}, a);
      },
  };
  for (const auto& read : reads) {
    ASSERT_EQ(s->loadData(), kOk);
    uZ::PointData::setTryLockHook([](uZ::PointData& data) {
      uZ::PointData::setTryLockHook(nullptr);
      data.unload(0);
    });
    YVPointXYZRGB p = kMarker;
    YVArray<YVArray<YVPointXYZRGB>> a(1);
    YV_RESULT r = kOk;
    read(a, p, r);
    uZ::PointData::setTryLockHook(nullptr);
    EXPECT_EQ(r, kNoData);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_FALSE(s->dataLoaded());
  }
  ASSERT_EQ(s->loadData(), kOk);
  bool unloaded = false;
  uZ::PointData::setTryLockHook([&](uZ::PointData& data) {
    uZ::PointData::setTryLockHook(nullptr);
    unloaded = data.unload(0) == uZ::IoOk;
  });
  {
    SmartPtr<YVPointIterator> it = s->iterator();
    uZ::PointData::setTryLockHook(nullptr);
    ASSERT_TRUE(it);
    EXPECT_TRUE(unloaded);
    int n = 0, withReturn = 0;
    while (it->next()) ++n;
    for (const Expected& e : known_[0].cells) withReturn += e.hit ? 1 : 0;
    EXPECT_EQ(n, withReturn);
    EXPECT_TRUE(s->dataLoaded());
  }
  EXPECT_FALSE(s->dataLoaded());
}

// Readers on one thread, an app unloading and loading the same scan on another: every read
// either sees the points whole or reports that it could not (ASan and TSan watch the
// records). The unloader starts each round of cycles only once a read has succeeded since
// the last, so reads are served between the unloads however the threads are scheduled (the
// iterator loads what it needs, so it reads while the unloader waits).
TEST_F(PointsTest, ReadsDuringUnloadsOnAnotherThreadNeverReadFreedPoints) {
  SmartPtr<YVScan> reader = scan(0), unloader = scan(0);
  const KnownScan& k = known_[0];
  constexpr int kRounds = 3;
  std::atomic<bool> done{false};
  std::atomic<int> served{0}, roundsServed{0};
  std::thread other([&] {
    for (int round = 0; round < kRounds; ++round) {
      const int before = served;
      if (yvtest::waitFor([&] { return served > before; })) ++roundsServed;
      for (int i = 0; i < 100; ++i) {
        unloader->unloadData();
        unloader->loadData();
      }
    }
    done = true;
  });
  while (!done) {
    YVPointXYZRGB p;
    const YV_RESULT r = reader->getPoint(7, 9, p);
    ASSERT_TRUE(r == kOk || r == kNoData || r == kLocked) << r;
    if (r == kOk) {
      ASSERT_TRUE(samePoint(p, k.at(7, 9)));
      ++served;
    }
    YVArray<YVArray<YVPointXYZRGB>> rows;
    const YV_RESULT rr = reader->getPoints({0, 0, LONG(k.columns), 2}, rows);
    ASSERT_TRUE(rr == kOk || rr == kNoData || rr == kLocked) << rr;
    if (rr == kOk) {
      ASSERT_TRUE(samePoint(rows[1][3], k.at(1, 3)));
      ++served;
    }
    if (SmartPtr<YVPointIterator> it = reader->iterator()) {
      bool walked = false;
      while (it->next()) walked = true;
      if (walked) ++served;
    }
  }
  other.join();
  EXPECT_EQ(roundsServed, kRounds);
}

TEST_F(PointsTest, WorkspaceGivesItsScansAsObjectsAndItsPointCloud) {
  static Module* module = new Module();
  SmartPtr<YVWorkspace> ws = YVWorkspace::openWorkspace(String::fromUTF8(dir_.file("site.yvws")), *module);
  ASSERT_TRUE(ws);
  ASSERT_EQ(ws->getNumScans(), 2);
  SmartPtr<YVScan> first = ws->getScan(0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isValid());
  SmartPtr<YVScan> byName = ws->getScan(first->getName());
  ASSERT_TRUE(byName);
  EXPECT_TRUE(*byName == *first);
  EXPECT_FALSE(*ws->getScan(1) == *first);
  EXPECT_FALSE(ws->getScan(2));
  EXPECT_FALSE(ws->getScan(-1));
  EXPECT_FALSE(ws->getScan(L"no such scan"));
  YVPointXYZRGB p;
  ASSERT_EQ(first->getPoint(4, 6, p), YVMessages::YV_OK);
  EXPECT_TRUE(samePoint(p, known_[0].at(4, 6)));
  SmartPtr<YVPointCloud> cloud = ws->getPointCloud();
  ASSERT_TRUE(cloud);
  EXPECT_TRUE(*cloud == *ws->getPointCloud());
  ws->closeWorkspace();
  EXPECT_FALSE(ws->getScan(0));
  EXPECT_FALSE(ws->getPointCloud());
  EXPECT_EQ(first->getPoint(4, 6, p), YVMessages::YV_FAILED);
}

TEST(PointRecord, ColourGreyAndComparison) {
  ScanPtColor<Vec3d<float>> coloured({1.5f, -2.f, 3.f}, {10, 20, 30, ScanPtColor<Vec3d<float>>::ColorFlag},
                                     PackedNormal(77));
  YVPointXYZRGB a(coloured);
  EXPECT_EQ(a, YVPointXYZRGB(1.5, -2, 3, 10, 20, 30));
  const struct {
    std::uint16_t intensity;
    unsigned char grey;
  } greys[] = {{4095, 255}, {1000, 125}, {2047, 255}, {2040, 255}, {7, 0}, {0, 0}};
  for (const auto& g : greys) {
    ScanPtColor<Vec3d<double>> r({0.25, 0.5, 0.75}, {0, 0, 0, 0}, PackedNormal());
    r.setIntensity(g.intensity);
    EXPECT_EQ(YVPointXYZRGB::fromScanPoint(r), YVPointXYZRGB(0.25, 0.5, 0.75, g.grey, g.grey, g.grey)) << g.intensity;
  }
  const struct {
    YVPointXYZRGB a, b;
    bool less, equal;
  } order[] = {
      {{1, 2, 3, 0, 0, 0}, {1, 2, 4, 0, 0, 0}, true, false},
      {{1, 2, 4, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, false, false},
      {{1, 2, 3, 9, 0, 0}, {1, 2, 3, 0, 0, 0}, false, false},  // colour only: neither less
      {{0, 5, 5, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, true, false},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, false, true},
      {{-0.0, 0, 0, 0, 0, 0}, {0.0, 0, 0, 0, 0, 0}, false, true},
  };
  for (const auto& c : order) {
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST(PointRecord, GridLastIndexIsWidenedBeforeTheProduct) {
  const struct {
    std::uint32_t columns, rows;
    std::int64_t last;
  } cases[] = {{4, 3, 11}, {0, 5, -1}, {5, 0, -1}, {65536, 65536, 4294967295LL}, {100000, 50000, 4999999999LL}};
  for (const auto& c : cases) EXPECT_EQ(gridLastIndex(c.columns, c.rows), c.last) << c.columns << " x " << c.rows;
}

}  // namespace
}  // namespace pointstest
