// The four iterators: which points each visits and in which order, loading and unloading,
// the point lock, and the background collection job's life.
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "attributes/attr.h"
#include "pointsfixture.h"
#include "private_files/yvcollectioniterators.h"
#include "private_files/yvgriditerators.h"
#include "private_files/yvpointcloudimpl.h"
#include "private_files/yvpointselectionimpl.h"
#include "uzlib/appinterface.h"
#include "uzlib/clipping.h"
#include "uzlib/collectpoints.h"
#include "uzlib/taskmanager.h"
#include "yvpointcloud.h"
#include "yvpointselection.h"

namespace pointstest {
namespace {

// Moves the iterator to its end, so a second call on the same one returns nothing.
std::vector<YVPointXYZRGB> drain(YVPointIterator& it) {
  std::vector<YVPointXYZRGB> out;
  while (it.next()) out.push_back(it.currentPoint());
  return out;
}

// The points with return of cells in linear order, optionally only those a filter admits.
template <class Admit>
std::vector<Expected> expectedIn(const KnownScan& k, Admit admit) {
  // Rows form the outer loop, which is the order of KnownScan::cells: (0,0), (0,1) and so on, then
  // (1,0). The comparisons are by position, so this order is part of what the tests demand.
  std::vector<Expected> out;
  for (std::uint32_t row = 0; row < k.rows; ++row)
    for (std::uint32_t column = 0; column < k.columns; ++column)
      if (k.at(row, column).hit && admit(row, column)) out.push_back(k.at(row, column));
  return out;
}
std::vector<Expected> expectedAll(const KnownScan& k) {
  return expectedIn(k, [](std::uint32_t, std::uint32_t) { return true; });
}

// The sizes are compared first so that want[i] stays in range. A failed assertion leaves just this
// helper; the calling test goes on.
void expectSame(const std::vector<YVPointXYZRGB>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(samePoint(got[i], want[i])) << "point " << i;
}

// Both ends count as inside. The box's floats are widened to double for the comparison, so the
// expected coordinates are not rounded.
bool insideBox(const Expected& e, const YVBoundingBoxTemplate<float>& b) {
  return e.x >= b.min.x && e.x <= b.max.x && e.y >= b.min.y && e.y <= b.max.y && e.z >= b.min.z && e.z <= b.max.z;
}

class IteratorsTest : public PointsTest {
 protected:
  // The entry names every cell of the grid, also those without a return; skipping these is left to
  // the iterator under test.
  SmartPtr<uZ::SelectionEntry> entryOn(std::size_t scan) const {
    return SmartPtr<uZ::SelectionEntry>(new uZ::SelectionEntry(scans_[scan], allCells(scan)));
  }
  // The grey scan's 40 by 30 grid gives the indices 0 to 1199.
  std::vector<std::uint64_t> allCells(std::size_t scan) const {
    std::vector<std::uint64_t> cells(std::size_t(known_[scan].columns) * known_[scan].rows);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = i;
    return cells;
  }
  // The iterator lives just for this call, so whatever it locked or loaded is let go before the
  // points are compared.
  std::vector<YVPointXYZRGB> walk(std::vector<SmartPtr<uZ::SelectionEntry>> entries) const {
    YVBlockSelectionIterator it(uZ::PtSelectionQuadtree{std::move(entries)});
    return drain(it);
  }
  // A selection handle over a formula whose box job ran to its end.
  SmartPtr<YVPointSelection> selectionOf(const YVBoundingBoxTemplate<float>& box, uZ::Path3dSelectionJob::Form form) {
    // The job has to be input 0 of the formula before run. The check after it makes sure that the
    // result is there before a handle is built on it.
    SmartPtr<uZ::Path3dSelectionJob> job = uZ::Path3dSelectionJob::create(box, form);
    SmartPtr<uZ::PtSelectionFormula> formula(new uZ::PtSelectionFormula());
    formula->setPermanentInput(0, SmartPtr<uZ::JobObjectInOut>(job.get()), 0);
    formula->run(*context_);
    EXPECT_TRUE(formula->isRuntimeComplete());
    return SmartPtr<YVPointSelection>(new YVPointSelection(*new YVPointSelectionImpl(formula, workspace_)));
  }
  SmartPtr<YVPointCloud> cloud() const {
    return SmartPtr<YVPointCloud>(new YVPointCloud(*new YVPointCloudImpl(workspace_)));
  }
  // Both scans' points with return, scan after scan.
  std::vector<Expected> everyPoint() const {
    // Follows the order of known_, so a collection that mixes the scans or takes the second one
    // first fails in expectSame.
    std::vector<Expected> all = expectedAll(known_[0]), second = expectedAll(known_[1]);
    all.insert(all.end(), second.begin(), second.end());
    return all;
  }

  const YVBoundingBoxTemplate<float> box_{{4, -10, -1}, {14, 2, 2.5}};
};

TEST_F(IteratorsTest, ScanIteratorGivesEveryPointWithReturnInRowOrder) {
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    SmartPtr<YVPointIterator> it = scan(i)->iterator();
    ASSERT_TRUE(it);
    // Before the first next() there is no current point, and a default one is returned.
    EXPECT_EQ(it->currentPoint(), YVPointXYZRGB());
    const std::vector<YVPointXYZRGB> got = drain(*it);
    expectSame(got, expectedAll(known_[i]));
    // Exhausted: stays so, and the last point stays current.
    EXPECT_FALSE(it->next());
    YVPointXYZRGB last;
    it->getCurrentPoint(last);
    EXPECT_EQ(last, got.back());
  }
}

TEST_F(IteratorsTest, ScanIteratorLoadsWhatItNeedsAndHoldsTheLockForItsLife) {
  SmartPtr<YVScan> s = scan(0);
  // With the data gone first, whatever is loaded afterwards must have been loaded by the iterator.
  ASSERT_EQ(s->unloadData(), YVMessages::YV_OK);
  {
    SmartPtr<YVPointIterator> it = s->iterator();
    EXPECT_TRUE(s->dataLoaded());
    ASSERT_TRUE(it->next());
    // Other readers are not kept out by a shared holder; a writer is.
    YVPointXYZRGB p;
    EXPECT_EQ(s->getPoint(0, 0, p), YVMessages::YV_OK);
    // The attempt must fail rather than wait: the iterator is still alive on this same thread, so
    // a blocking lock would never return.
    EXPECT_FALSE(pointData(0).tryLock(uZ::PointData::ExclusiveLock));
  }
  EXPECT_FALSE(s->dataLoaded());  // loaded by the iterator, unloaded with it
  ASSERT_EQ(s->loadData(), YVMessages::YV_OK);
  { SmartPtr<YVPointIterator> it = s->iterator(); }
  EXPECT_TRUE(s->dataLoaded());  // loaded before: stays loaded
  // Unloaded while the iterator holds them and loaded again before it lets go: they stay.
  {
    SmartPtr<YVPointIterator> it = s->iterator();
    ASSERT_TRUE(it->next());
    // Unloading reports success even though the iterator still holds the points. The load that
    // follows must then win over any unloading left for the iterator's end.
    EXPECT_EQ(s->unloadData(), YVMessages::YV_OK);
    EXPECT_EQ(s->loadData(), YVMessages::YV_OK);
  }
  EXPECT_TRUE(s->dataLoaded());
}

TEST_F(IteratorsTest, BlockSelectionOfABoxGivesItsPointsScanByScan) {
  SmartPtr<YVPointSelection> selection = selectionOf(box_, uZ::Path3dSelectionJob::Form::Block);
  SmartPtr<YVPointIterator> it = selection->iterator();
  ASSERT_TRUE(it);
  // Both selection forms return the same base type, so the cast is what shows that the block form
  // got its own iterator.
  EXPECT_NE(dynamic_cast<YVBlockSelectionIterator*>(it.get()), nullptr);
  std::vector<Expected> want;
  for (const KnownScan& k : known_)
    for (const Expected& e : expectedAll(k))
      if (insideBox(e, box_)) want.push_back(e);
  // Without this check, a box that misses both scans would let the comparison succeed on two empty
  // lists.
  ASSERT_FALSE(want.empty());
  expectSame(drain(*it), want);
}

TEST_F(IteratorsTest, BlockEntriesAreWalkedClippedAndSkipped) {
  // A scan object without points, and one with a grid of no columns.
  SmartPtr<uZ::PtSetObject> empty(new uZ::PtSetObject());
  // A grid of 0 columns and 5 rows has no cells, so even index 0 in its entry lies outside it. The
  // one-byte buffer gives it point data all the same, which sets it apart from the scan object
  // above.
  SmartPtr<uZ::PtSetObject> narrow(new uZ::PtSetObject());
  narrow->setPointSet(SmartPtr<uZ::PointSet>(new uZ::PointSet(0, 5, Mat4d<double>(1))));
  narrow->getPointSet()->getPointData().adopt(std::make_unique<std::uint8_t[]>(1));
  auto rect = [&](std::size_t scan, RECT r) {
    return SmartPtr<uZ::SelectionEntry>(new uZ::RectSelection(scans_[scan], r));
  };
  // Right and bottom are exclusive. The casts to LONG keep the comparison signed, which the
  // rectangle with negative edges needs.
  auto inRect = [](RECT r) {
    return [r](std::uint32_t row, std::uint32_t column) {
      return LONG(column) >= r.left && LONG(column) < r.right && LONG(row) >= r.top && LONG(row) < r.bottom;
    };
  };
  const LONG cols = LONG(known_[1].columns), rows = LONG(known_[1].rows);
  // The fields are left, top, right, bottom. inner covers columns 2-3 and rows 1-2. With 24
  // columns and 30 rows, beyond is {21, 28, 64, 70} and leaves columns 21-23 and rows 28-29, six
  // cells. negative leaves columns 0-1 and rows 0-1, four cells.
  const RECT inner{2, 1, 4, 3}, beyond{cols - 3, rows - 2, cols + 40, rows + 40}, negative{-5, -5, 2, 2};
  const std::vector<Expected> whole0 = expectedAll(known_[0]), whole1 = expectedAll(known_[1]);
  const struct {
    const char* name;
    std::vector<SmartPtr<uZ::SelectionEntry>> entries;
    std::vector<Expected> want;
  } cases[] = {
      {"no entries", {}, {}},
      {"a scan without points first",
       {SmartPtr<uZ::SelectionEntry>(new uZ::SelectionEntry(empty, {0, 1})), entryOn(1)},
       whole1},
      {"no columns", {SmartPtr<uZ::SelectionEntry>(new uZ::SelectionEntry(narrow, {0, 1})), entryOn(1)}, whole1},
      {"no columns, as a rectangle",
       {SmartPtr<uZ::SelectionEntry>(new uZ::RectSelection(narrow, {0, 0, 4, 4})), entryOn(0)},
       whole0},
      {"inner rectangle", {rect(1, inner)}, expectedIn(known_[1], inRect(inner))},
      {"rectangle beyond the grid", {rect(1, beyond)}, expectedIn(known_[1], inRect(beyond))},
      {"rectangle before the grid", {rect(1, negative)}, expectedIn(known_[1], inRect(negative))},
      {"empty rectangle", {rect(1, {3, 3, 3, 8}), entryOn(0)}, whole0},
  };
  // In the cases with an unusable first entry, the expected points come from the entry after it,
  // so an iterator that stops at the first entry instead of moving on fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSame(walk(c.entries), c.want);
  }
  // The inner rectangle in cell order: (1,2), (1,3), (2,2), (2,3).
  std::vector<Expected> order = {known_[1].at(1, 2), known_[1].at(1, 3), known_[1].at(2, 2), known_[1].at(2, 3)};
  // The generated scan may have no return in one of the four cells, and the iterator leaves such a
  // cell out.
  std::erase_if(order, [](const Expected& e) { return !e.hit; });
  expectSame(walk({rect(1, inner)}), order);
}

TEST_F(IteratorsTest, BlockIteratorLetsGoOfEachEntryAndUnloadsOnlyWhatItLoaded) {
  SmartPtr<uZ::PtSetObject> empty(new uZ::PtSetObject());
  ASSERT_EQ(scan(0)->unloadData(), YVMessages::YV_OK);
  // Loaded here for the first entry, then an entry without points: the first is unloaded
  // once walked, and the skipped one is never touched.
  {
    YVBlockSelectionIterator it(
        uZ::PtSelectionQuadtree{{entryOn(0), SmartPtr<uZ::SelectionEntry>(new uZ::SelectionEntry(empty, {}))}});
    expectSame(drain(it), expectedAll(known_[0]));
    EXPECT_FALSE(it.next());
    // Checked while the iterator still exists: the unloading comes from moving past the entry, not
    // from the destructor.
    EXPECT_FALSE(scanObject(0).isDataLoaded());
  }
  // A second entry whose scan someone else holds: skipped, and the first entry's lock is
  // not kept for it.
  pointData(1).lock(uZ::PointData::ExclusiveLock);
  {
    YVBlockSelectionIterator it(uZ::PtSelectionQuadtree{{entryOn(0), entryOn(1)}});
    expectSame(drain(it), expectedAll(known_[0]));
    // This succeeds only if the iterator, still alive here, has given up its shared lock on the
    // first scan. The lock just taken must be released again, or later loads of this scan would
    // meet it.
    EXPECT_TRUE(pointData(0).tryLock(uZ::PointData::ExclusiveLock));
    pointData(0).unlock(uZ::PointData::ExclusiveLock);
  }
  pointData(1).unlock(uZ::PointData::ExclusiveLock);
  // Loaded by the test this time, so the iterator finds the data present and has no claim to
  // unload it.
  ASSERT_EQ(scan(0)->loadData(), YVMessages::YV_OK);
  {
    YVBlockSelectionIterator it(uZ::PtSelectionQuadtree{{entryOn(0)}});
    drain(it);
  }
  EXPECT_TRUE(scanObject(0).isDataLoaded());  // loaded before: stays
}

TEST_F(IteratorsTest, SelectionIteratorFollowsItsResult) {
  SmartPtr<YVPointSelection> block = selectionOf(box_, uZ::Path3dSelectionJob::Form::Block);
  SmartPtr<uZ::PtSelection3d> result = block->getImpl()->findResultSelection();
  ASSERT_TRUE(result);
  // The iterator depends on the result's ready flag at the time of the call: a null pointer while
  // it is off, a working iterator again once it is on.
  result->setReady(false);
  EXPECT_FALSE(block->iterator());
  result->setReady(true);
  EXPECT_TRUE(block->iterator());
  // A formula without a job has no result.
  SmartPtr<YVPointSelection> none(new YVPointSelection(
      *new YVPointSelectionImpl(SmartPtr<uZ::PtSelectionFormula>(new uZ::PtSelectionFormula()), workspace_)));
  EXPECT_FALSE(none->iterator());
  EXPECT_FALSE(*none == *block);
  // The same box and form run a second time still give an unequal selection: equality goes by the
  // result itself, not by the points in it.
  EXPECT_FALSE(*selectionOf(box_, uZ::Path3dSelectionJob::Form::Block) == *block);
  EXPECT_TRUE(*block == *block);
}

TEST_F(IteratorsTest, SpatialSelectionCollectsItsPointsInBatches) {
  // Small batches make the points arrive in several pieces, so the iterator has to cross from one
  // to the next while it is being drained.
  uZ::CollectPointsJob::setBatchPoints(7);
  SmartPtr<YVPointSelection> selection = selectionOf(box_, uZ::Path3dSelectionJob::Form::Spatial);
  SmartPtr<YVPointIterator> it = selection->iterator();
  ASSERT_TRUE(it);
  EXPECT_NE(dynamic_cast<YVSpatialSelectionIterator*>(it.get()), nullptr);
  std::vector<Expected> want;
  for (const Expected& e : everyPoint())
    if (insideBox(e, box_)) want.push_back(e);
  // More than 21 points means at least four batches: 22 points would be three of 7 and one of 1.
  ASSERT_GT(want.size(), 7u * 3);
  // drain stops at the first false from next(), so a next() that gave up between two batches would
  // leave the list short here.
  expectSame(drain(*it), want);
  EXPECT_FALSE(it->next());
  // A box that holds nothing: the job completes without points.
  SmartPtr<YVPointIterator> none =
      selectionOf({{900, 900, 900}, {901, 901, 901}}, uZ::Path3dSelectionJob::Form::Spatial)->iterator();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->next());
  // Asked twice because the end must be stable: a second call after the job has completed must
  // neither wait nor find a point.
  EXPECT_FALSE(none->next());
  EXPECT_EQ(none->currentPoint(), YVPointXYZRGB());
}

TEST_F(IteratorsTest, PointCloudCollectsEveryPointWithReturn) {
  uZ::CollectPointsJob::setBatchPoints(50);
  SmartPtr<YVPointCloud> c = cloud();
  // Two handles made separately on one workspace are equal, unlike two selections made from the
  // same box.
  EXPECT_TRUE(*c == *cloud());
  SmartPtr<YVPointIterator> it = c->iterator();
  ASSERT_TRUE(it);
  expectSame(drain(*it), everyPoint());
  EXPECT_FALSE(it->next());
  // No database any more, or no job manager: nothing to collect.
  context_->getScanDataRepository()->setSpatialDB({});
  EXPECT_FALSE(c->iterator());
}

TEST_F(IteratorsTest, PointCloudWithoutJobManagerYieldsNothing) {
  context_->setJobManagerInterface({});
  SmartPtr<YVPointIterator> it = cloud()->iterator();
  ASSERT_TRUE(it);
  EXPECT_FALSE(it->next());
  EXPECT_FALSE(it->next());
}

// The host's clipping setting, set for a test and put back afterwards.
class ClippingSetting {
 public:
  explicit ClippingSetting(bool on) { set(on); }
  ~ClippingSetting() { set(false); }

 private:
  static void set(bool on) {
    uZ::AppInterface* app = uZ::Models::instance()->getMainApp();
    ASSERT_NE(app, nullptr);
    // The setting belongs to the main app and not to the test's context, so it is looked up and
    // changed under the app's attribute lock.
    std::lock_guard<std::recursive_mutex> own(app->attributeLock());
    auto* attr = dynamic_cast<uZ::Attr<bool>*>(app->getAttribute(uZ::AppInterface::ClippingToken));
    ASSERT_NE(attr, nullptr);
    attr->setValueUnchecked(on, nullptr, nullptr);
  }
};

TEST_F(IteratorsTest, ClippingSettingKeepsTheCollectionToEnabledBoxes) {
  SmartPtr<uZ::ClippingBox> box(new uZ::ClippingBox());
  SmartPtr<uZ::ClippingBox> other(new uZ::ClippingBox());
  {
    // The lock ends with this block. The collections further down run jobs on the same context and
    // must not find it still held by the test.
    uZ::AllocMain lock(true, context_.get());
    box->setBox({{4, -10, -1}, {14, 2, 2.5}});
    other->setBox({{-100, -100, -100}, {-99, -99, -99}});
  }
  std::vector<Expected> inside;
  for (const Expected& e : everyPoint())
    if (insideBox(e, box_)) inside.push_back(e);
  // Reports through boxes how many boxes the job was given. 99 stands for a job without a clipping
  // context, which keeps that case apart from 0, a context with no enabled box.
  auto collect = [&](std::size_t& boxes) {
    SmartPtr<YVPointIterator> it = cloud()->iterator();
    // Read before draining, while the iterator keeps its job alive; clip is a reference and must
    // not be used after the iterator is gone.
    const SmartPtr<uZ::PersistableClippingBoxContext>& clip =
        static_cast<YVPointCloudIterator*>(it.get())->getJob()->getClippingContext();
    boxes = clip ? clip->getBoxes().size() : 99;
    if (clip) {
      EXPECT_EQ(clip->getDataBases().size(), 1u);
    }
    return drain(*it);
  };
  std::size_t boxes = 0;
  {
    ClippingSetting on(true);
    expectSame(collect(boxes), everyPoint());  // no box in the tree yet
    EXPECT_EQ(boxes, 99u);
    {
      uZ::AllocMain lock(true, context_.get());
      ASSERT_TRUE(context_->root()->addChild(SmartPtr<uZ::Object>(box.get())));
      ASSERT_TRUE(context_->root()->addChild(SmartPtr<uZ::Object>(other.get())));
    }
    // Of the two boxes in the tree just one stays enabled, so the job must receive 1 and not 2.
    other->setClippingBoxEnabled(false);
    expectSame(collect(boxes), inside);
    EXPECT_EQ(boxes, 1u);
    box->setClippingBoxEnabled(false);
    expectSame(collect(boxes), everyPoint());  // boxes, none enabled: a context without boxes
    EXPECT_EQ(boxes, 0u);
    // Enabled again before the setting goes off, so the unclipped result below can come only from
    // the setting and not from a disabled box.
    box->setClippingBoxEnabled(true);
  }
  expectSame(collect(boxes), everyPoint());  // the setting is off
  EXPECT_EQ(boxes, 99u);
}

// A job held back on its thread until the test lets it go.
class HeldJobs {
 public:
  // Every held job waits on one shared future, taken once: several job threads may be in
  // the hook at a time, and a promise hands out its future only once.
  HeldJobs() : released_(release_.get_future().share()) {
    // The hook captures its own copy of the shared future, so a job waiting in it does not refer
    // back to this object. If letGo was never called, destroying the promise makes the future
    // ready and frees the job as well.
    uZ::JobManagerCompletion::setRunHook([released = released_](uZ::JobObjectAttrContainer&) { released.wait(); });
  }
  ~HeldJobs() { uZ::JobManagerCompletion::setRunHook(nullptr); }
  // May be called once for each object, since a second set_value on the same promise throws.
  void letGo() { release_.set_value(); }

 private:
  // Must stay declared before released_: members are initialised in this order, and released_
  // takes its future from this promise.
  std::promise<void> release_;
  std::shared_future<void> released_;
};

TEST_F(IteratorsTest, DroppedCollectionIteratorStopsItsJob) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    // Made before HeldJobs sets its hook, so the box job behind the selection can finish; the hook
    // then holds just the collection job.
    SmartPtr<YVPointSelection> selection = selectionOf(box_, uZ::Path3dSelectionJob::Form::Spatial);
    HeldJobs held;
    SmartPtr<YVPointIterator> it = kind == 0 ? cloud()->iterator() : selection->iterator();
    ASSERT_TRUE(it);
    // A reference of the test's own, so the job can still be asked for its state after the
    // iterator is dropped.
    SmartPtr<uZ::CollectPointsJob> job = kind == 0 ? static_cast<YVPointCloudIterator*>(it.get())->getJob()
                                                   : static_cast<YVSpatialSelectionIterator*>(it.get())->getJob();
    ASSERT_TRUE(job);
    // The order matters: the iterator goes while its job is still held, and only then is the job
    // released. It therefore finds the stop request before it has collected a point, which makes
    // the count of 0 certain and not a matter of timing.
    it.reset();
    held.letGo();
    while (!job->isComplete() && !job->isAborted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(job->isAborted());
    EXPECT_EQ(job->numCollectedPoints(), 0);
  }
}

TEST_F(IteratorsTest, PointCloudIteratorGoesWithItsOwnContextLocked) {
  SmartPtr<YVPointIterator> it = cloud()->iterator();
  ASSERT_TRUE(it);
  // Another workspace is current and busy on another thread.
  wstest::OwnContext other;
  ASSERT_TRUE(uZ::Models::instance()->setCurrentContext(other.id()));
  // locked tells the test that the other context's lock is really taken; done tells the holder to
  // give it up. Without the first, the iterator could be destroyed before there is any lock to run
  // into.
  std::promise<void> locked, done;
  std::thread holder([&] {
    uZ::AllocMain lock(true, other.get());
    locked.set_value();
    done.get_future().wait();
  });
  locked.get_future().wait();
  // Destroyed on a thread of its own, so a destructor that waits for the wrong context shows up as
  // a timeout instead of hanging the test.
  auto destroyed = std::async(std::launch::async, [&] { it.reset(); });
  const bool inTime = destroyed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The result is only noted above and checked at the very end. The holder must be released and
  // joined first, because leaving the test with a joinable thread would terminate the program.
  done.set_value();
  holder.join();
  // If the destructor was blocked, the lock's release lets it finish here, so the lambda's
  // reference to the iterator does not outlive the iterator.
  destroyed.wait();
  // The current context is process-wide state, so the choice made above is undone before the other
  // context goes away.
  uZ::Models::instance()->setCurrentContext(-1);
  EXPECT_TRUE(inTime);
}

}  // namespace
}  // namespace pointstest
