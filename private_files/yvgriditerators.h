#pragma once
// Iterators that walk scan grids in linear index order (row by row) under the scan's
// point-data lock: over one scan (YVScanIterator) and over the per-scan entries of a block
// selection (YVBlockSelectionIterator). Both skip points without return, give global
// coordinates, and load a scan that is not in memory and unload it again when done with it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/export.h"
#include "uzlib/pointset.h"
#include "uzlib/selection.h"
#include "yvpointiterator.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

// The read operations, the same for every kind.
class YV_TEST_API YVPointIteratorBase : public YVPointIterator {
 public:
  void getCurrentPoint(YVPointXYZRGB& point) final { point = copyOfCurrent(); }
  YVPointXYZRGB currentPoint() final { return copyOfCurrent(); }

 protected:
  YVPointXYZRGB current_;

 private:
  // Field by field: next() has just written the point in pieces, and one wide copy of it
  // would wait for those stores to drain (a read right after next() is the common case).
  YVPointXYZRGB copyOfCurrent() noexcept {
    return YVPointXYZRGB(current_.getX(), current_.getY(), current_.getZ(), current_.getR(), current_.getG(),
                         current_.getB());
  }
};

// A scan's point data loaded (when needed) and locked for a reader, released in reverse.
class YV_TEST_API HeldPointData {
 public:
  HeldPointData() = default;
  HeldPointData(const HeldPointData&) = delete;
  HeldPointData& operator=(const HeldPointData&) = delete;
  ~HeldPointData() { release(); }

  // Loads the set's data when it is not loaded (with that point count), then tries the lock
  // once. False when the load failed or the lock was refused; what was loaded here is
  // unloaded again then.
  bool hold(const SmartPtr<uZ::PointSet>& set, std::int64_t loadCount);
  // Lets go of the lock, unloading first what hold loaded.
  void release() noexcept;
  const std::uint8_t* records() const noexcept { return records_; }

 private:
  SmartPtr<uZ::PointSet> set_;
  std::optional<uZ::LoadedForRead> loaded_;
  std::unique_ptr<uZ::PtDataAccessLock> lock_;
  const std::uint8_t* records_ = nullptr;
};

class YV_TEST_API YVScanIterator final : public YVPointIteratorBase {
  UZ_DECLARE_CLASS()
 public:
  explicit YVScanIterator(const SmartPtr<uZ::PtSetObject>& scan);
  ~YVScanIterator() override;
  bool next() override;

 private:
  HeldPointData held_;
  Mat4d<double> trafo_;
  std::int64_t next_ = 0;
  std::int64_t last_ = -1;
};

class YV_TEST_API YVBlockSelectionIterator final : public YVPointIteratorBase {
  UZ_DECLARE_CLASS()
 public:
  explicit YVBlockSelectionIterator(const uZ::PtSelectionQuadtree& selection);
  ~YVBlockSelectionIterator() override;
  bool next() override;

 private:
  // Makes entry i current: held and its walk range set; false skips it.
  bool enter(std::size_t i);
  // Lets go of the current entry (unloading what this iterator loaded for it).
  void leave() noexcept;

  std::vector<SmartPtr<uZ::SelectionEntry>> entries_;
  SmartPtr<uZ::SelectionEntry> entry_;
  std::size_t nextEntry_ = 0;
  HeldPointData held_;
  Mat4d<double> trafo_;
  std::int64_t next_ = 0;
  std::int64_t last_ = -1;
  std::uint32_t width_ = 0;
};

}  // namespace YV_1_1
