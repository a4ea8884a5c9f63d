#include "private_files/yvgriditerators.h"

#include <algorithm>
#include <stdexcept>

#include "core/module_globals.h"
#include "private_files/pointreads.h"

namespace YV_1_1 {
namespace {
constexpr int kReadLockType = uZ::PointData::SharedLock;
constexpr int kTryOnce = 1;
}  // namespace

UZ_IMPLEMENT_CLASS(YVPointIterator, L"YVPointIterator", BaseNode, theModule())

YVPointIterator::~YVPointIterator() = default;

bool HeldPointData::hold(const SmartPtr<uZ::PointSet>& set, std::int64_t loadCount) {
  release();
  uZ::PointData& data = set->getPointData();
  loaded_.emplace(data, loadCount);
  if (failureCode(loaded_->code()) != 0) {
    loaded_.reset();
    return false;
  }
  try {
    lock_ = std::make_unique<uZ::PtDataAccessLock>(&data, kReadLockType, kTryOnce);
  } catch (const std::exception&) {
    loaded_.reset();  // unloads what it loaded
    return false;
  }
  set_ = set;
  // Under the lock the records stay until it is released (an unload then waits for it);
  // gone before it, there is nothing to walk.
  records_ = data.bytes();
  if (records_ == nullptr) {
    release();
    return false;
  }
  return true;
}

void HeldPointData::release() noexcept {
  // The holder's own unload takes effect once its lock is let go.
  loaded_.reset();
  lock_.reset();
  set_.reset();
  records_ = nullptr;
}

UZ_IMPLEMENT_CLASS(YVScanIterator, L"YVScanIterator", YVPointIterator, theModule())

YVScanIterator::YVScanIterator(const SmartPtr<uZ::PtSetObject>& scan) {
  SmartPtr<uZ::PointSet> set = scan ? scan->getPointSet() : SmartPtr<uZ::PointSet>();
  if (!set || !held_.hold(set, uZ::PointSet::getDefaultNumLoadPoints())) return;
  trafo_ = scan->calcTrafoTo(nullptr);
  last_ = gridLastIndex(set->getNumCols(), set->getNumRows());
}

YVScanIterator::~YVScanIterator() = default;

bool YVScanIterator::next() {
  const std::uint8_t* records = held_.records();
  while (next_ <= last_) {
    const std::uint8_t* record = recordAt(records, static_cast<std::uint64_t>(next_++));
    if (!hasReturn(record)) continue;
    current_ = globalPoint(record, trafo_);
    return true;
  }
  return false;
}

UZ_IMPLEMENT_CLASS(YVBlockSelectionIterator, L"YVBlockSelectionIterator", YVPointIterator, theModule())

YVBlockSelectionIterator::YVBlockSelectionIterator(const uZ::PtSelectionQuadtree& selection)
    : entries_(selection.getScanSelections()) {}

YVBlockSelectionIterator::~YVBlockSelectionIterator() { leave(); }

void YVBlockSelectionIterator::leave() noexcept {
  held_.release();
  entry_.reset();
  next_ = 0;
  last_ = -1;
  width_ = 0;
}

bool YVBlockSelectionIterator::enter(std::size_t i) {
  SmartPtr<uZ::SelectionEntry> entry = entries_[i];
  SmartPtr<uZ::PointSet> set = entry ? entry->getPointSet() : SmartPtr<uZ::PointSet>();
  if (!set) return false;
  const std::uint32_t columns = set->getNumCols(), rows = set->getNumRows();
  std::int64_t first = 0, last = gridLastIndex(columns, rows);
  if (auto* rect = dynamic_cast<uZ::RectSelection*>(entry.get())) {
    // Clipped to the grid: the walk never leaves it, and an empty rectangle walks nothing.
    const RECT& r = rect->getRect();
    const std::int64_t left = std::max<std::int64_t>(r.left, 0), top = std::max<std::int64_t>(r.top, 0);
    const std::int64_t right = std::min<std::int64_t>(r.right, columns),
                       bottom = std::min<std::int64_t>(r.bottom, rows);
    if (left >= right || top >= bottom) return false;
    first = std::int64_t{columns} * top + left;
    last = (bottom - 1) * std::int64_t{columns} - 1 + right;
  }
  if (columns == 0 || last < first) return false;  // nothing to walk (and no width to divide by)
  if (!held_.hold(set, -1)) return false;
  entry_ = entry;
  trafo_ = entry->getScan()->calcTrafoTo(nullptr);
  width_ = columns;
  next_ = first;
  last_ = last;
  return true;
}

bool YVBlockSelectionIterator::next() {
  for (;;) {
    while (next_ <= last_) {
      const std::int64_t cell = next_++;
      const std::uint64_t index =
          entry_->getCellIndex(static_cast<int>(cell % width_), static_cast<int>(cell / width_));
      if (index == uZ::SelectionEntry::NoCell) continue;
      const std::uint8_t* record = recordAt(held_.records(), index);
      if (!hasReturn(record)) continue;
      current_ = globalPoint(record, trafo_);
      return true;
    }
    // The entry is done: let go of it before the next one is tried, so a skipped entry
    // never keeps another's lock or unloads what it did not load.
    leave();
    if (nextEntry_ >= entries_.size()) return false;
    enter(nextEntry_++);
  }
}

}  // namespace YV_1_1
