#pragma once
// The work behind a scan handle: the model's scan object and the workspace it was taken
// from (the source of the model context).
#include <cstdint>

#include "platform/export.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/pointset.h"
#include "yvbase/basenode.h"
#include "yvscan.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_TEST_API YVScanImpl : public BaseNode {
 public:
  YVScanImpl(SmartPtr<uZ::PtSetObject> scan, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace);
  ~YVScanImpl() override;

  virtual SmartPtr<YVPointIterator> iterator();
  virtual std::uint64_t getNumPoints() const;
  virtual bool dataLoaded() const;

  // The operations of YVScan (which see).
  std::uint64_t getNumRows() const;
  std::uint64_t getNumCols() const;
  YV_RESULT getPoint(int row, int col, YVPointXYZRGB& point) const;
  YV_RESULT getPoints(const RECT& rect, YVArray<YVArray<YVPointXYZRGB>>& points) const;
  Mat4d<double> getTrafoToGlobal() const;
  YV_RESULT loadData();
  YV_RESULT unloadData();

  const SmartPtr<uZ::PtSetObject>& getScanObject() const noexcept { return scan_; }
  const SmartPtr<YVWorkspace::YVWorkspaceImpl>& getWorkspace() const noexcept { return workspace_; }

  // How often loadData looks whether the host has finished loading the scan.
  static constexpr unsigned LoadingPollMilliseconds = 10;

 private:
  // The point set of a scan whose workspace is open, or null.
  SmartPtr<uZ::PointSet> openPointSet() const;
  // What `read` gives of the scan's point set under the model lock; `none` without an open
  // workspace or a point set.
  template <class T, class Read>
  T readUnderModelLock(T none, Read read) const;
  // Runs `read(set, data)` on the loaded point data under one try of the point-data lock:
  // 0x8001 when the lock is refused, 1 when nothing is loaded (then or under the lock).
  template <class Read>
  YV_RESULT readLockedPoints(Read read) const;
  // Fills the arrays from the locked, loaded point data.
  void readRect(const uZ::PointSet& set, const RECT& rect, YVArray<YVArray<YVPointXYZRGB>>& points) const;

  SmartPtr<uZ::PtSetObject> scan_;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
};

}  // namespace YV_1_1
