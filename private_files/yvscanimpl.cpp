#include "private_files/yvscanimpl.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/module_globals.h"
#include "platform/mfc.h"
#include "platform/sync.h"
#include "private_files/pointreads.h"
#include "private_files/yvgriditerators.h"
#include "uzlib/allocmain.h"
#include "uzlib/yvmessageconverter.h"

namespace YV_1_1 {
namespace {

constexpr YV_RESULT kNoData = YVMessages::YV_FAILED;  // no points, outside the grid
constexpr YV_RESULT kLocked = YVMessages::YV_POINT_LOCK_REFUSED;
constexpr int kReadLockType = uZ::PointData::SharedLock;
constexpr int kTryOnce = 1;

YV_RESULT ioResult(int code) {
  const int kept = failureCode(code);
  return kept == 0 ? YVMessages::YV_OK : uZ::YVMessageConverter::the()->convertIoToYvCode(kept);
}

// Whether a rectangle lies inside a grid (right and bottom exclusive); an all-zero one
// passes. Compared in 64 bits: the grid's sizes are unsigned 32-bit.
bool insideGrid(const RECT& r, std::uint32_t columns, std::uint32_t rows) {
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return true;
  return r.left >= 0 && r.left < r.right && std::int64_t{r.right} <= std::int64_t{columns} && r.top >= 0 &&
         r.top < r.bottom && std::int64_t{r.bottom} <= std::int64_t{rows};
}

}  // namespace

YVScanImpl::YVScanImpl(SmartPtr<uZ::PtSetObject> scan, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
    : scan_(std::move(scan)), workspace_(std::move(workspace)) {}

YVScanImpl::~YVScanImpl() = default;

SmartPtr<uZ::PointSet> YVScanImpl::openPointSet() const {
  if (!scan_ || !workspace_ || !workspace_->getModelContext()) return {};
  return scan_->getPointSet();
}

SmartPtr<YVPointIterator> YVScanImpl::iterator() {
  if (!openPointSet()) return {};
  return SmartPtr<YVPointIterator>(new YVScanIterator(scan_));
}

template <class T, class Read>
T YVScanImpl::readUnderModelLock(T none, Read read) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = workspace_ ? workspace_->getModelContext() : SmartPtr<uZ::ModelContext>();
  if (!context) return none;
  uZ::AllocMain lock(/*write=*/true, context);
  SmartPtr<uZ::PointSet> set = scan_ ? scan_->getPointSet() : SmartPtr<uZ::PointSet>();
  return set ? read(*set) : none;
}

std::uint64_t YVScanImpl::getNumRows() const {
  return readUnderModelLock<std::uint64_t>(0, [](const uZ::PointSet& set) { return set.getNumRows(); });
}

std::uint64_t YVScanImpl::getNumCols() const {
  return readUnderModelLock<std::uint64_t>(0, [](const uZ::PointSet& set) { return set.getNumCols(); });
}

std::uint64_t YVScanImpl::getNumPoints() const {
  return readUnderModelLock<std::uint64_t>(0, [](const uZ::PointSet& set) { return set.getNumPoints(); });
}

bool YVScanImpl::dataLoaded() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return scan_ && scan_->isDataLoaded();
}

Mat4d<double> YVScanImpl::getTrafoToGlobal() const {
  return readUnderModelLock<Mat4d<double>>(Mat4d<double>(1),
                                           [](const uZ::PointSet& set) { return set.getTransformation(); });
}

template <class Read>
YV_RESULT YVScanImpl::readLockedPoints(Read read) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (!scan_ || !scan_->isDataLoaded()) return kNoData;
  SmartPtr<uZ::PointSet> set = openPointSet();
  if (!set) return kNoData;
  uZ::PointData& data = set->getPointData();
  std::optional<uZ::PtDataAccessLock> lock;
  try {
    lock.emplace(&data, kReadLockType, kTryOnce);
  } catch (const std::runtime_error&) {  // the one try was refused
    return kLocked;
  }
  // Asked again under the lock: an unload between the first look and the lock has freed
  // the records; from now on an unload waits for this reader to let go.
  if (!data.isLoaded()) return kNoData;
  try {
    return read(*set, data);
  } catch (const std::bad_alloc&) {  // no room for the result: a failure, not a refused lock
    return kNoData;
  }
}

YV_RESULT YVScanImpl::getPoint(int row, int col, YVPointXYZRGB& point) const {
  return readLockedPoints([&](const uZ::PointSet& set, const uZ::PointData& data) {
    // No cell outside the grid: nothing there to give.
    if (row < 0 || col < 0 || std::uint32_t(row) >= set.getNumRows() || std::uint32_t(col) >= set.getNumCols())
      return kNoData;
    const std::uint64_t index = set.getCellIndex(col, row);
    point = index == uZ::PointData::NoCell ? YVPointXYZRGB()
                                           : globalPoint(recordAt(data.bytes(), index), scan_->calcTrafoTo(nullptr));
    return YVMessages::YV_OK;
  });
}

YV_RESULT YVScanImpl::getPoints(const RECT& rect, YVArray<YVArray<YVPointXYZRGB>>& points) const {
  return readLockedPoints([&](const uZ::PointSet& set, const uZ::PointData&) {
    if (!insideGrid(rect, set.getNumCols(), set.getNumRows())) return kNoData;
    readRect(set, rect, points);
    return YVMessages::YV_OK;
  });
}

void YVScanImpl::readRect(const uZ::PointSet& set, const RECT& r, YVArray<YVArray<YVPointXYZRGB>>& points) const {
  const Mat4d<double> m = scan_->calcTrafoTo(nullptr);  // once for the whole rectangle
  const std::uint8_t* records = set.getPointData().bytes();
  const std::size_t width = static_cast<std::size_t>(r.right - r.left);
  points.resize(static_cast<std::size_t>(r.bottom - r.top));
  for (LONG row = r.top; row < r.bottom; ++row) {
    YVArray<YVPointXYZRGB>& line = points[static_cast<std::size_t>(row - r.top)];
    line.resize(width);
    // Cells of a row are consecutive records: the lookup of its first cell gives the rest.
    const std::uint64_t first = set.getCellIndex(r.left, row);
    for (std::size_t j = 0; j < width; ++j) line[j] = globalPoint(recordAt(records, first + j), m);
  }
}

YV_RESULT YVScanImpl::loadData() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = workspace_ ? workspace_->getModelContext() : SmartPtr<uZ::ModelContext>();
  if (!context || !scan_) return YVMessages::YV_FAILED;
  uZ::AllocMain lock(true, context);
  while (scan_->isLoading()) yvplatform::Sleep(LoadingPollMilliseconds);
  // Loaded points are not read again, but the load is still asked for: an unload that
  // waits for a reader to let go would free them afterwards, and the load cancels it.
  int code = uZ::IoOk;
  {
    uZ::ReleaseAllocMain unlocked(lock);  // no model lock while the points are read
    code = scan_->load(-1);
  }
  return ioResult(code);
}

YV_RESULT YVScanImpl::unloadData() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = workspace_ ? workspace_->getModelContext() : SmartPtr<uZ::ModelContext>();
  if (!context || !scan_) return YVMessages::YV_FAILED;
  uZ::AllocMain lock(true, context);
  if (!scan_->isDataLoaded()) return YVMessages::YV_OK;
  int code = uZ::IoOk;
  {
    uZ::ReleaseAllocMain unlocked(lock);
    code = scan_->unload(0);
  }
  return ioResult(code);
}

}  // namespace YV_1_1
