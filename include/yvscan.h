#pragma once
// An app's handle on one scan of the workspace: a grid of rows x columns cells, each
// holding one point measured by the scanner (x = y = z = 0: no return).
//
// Points come back in global coordinates (the scan's transformation applied in double
// precision); a point without return stays at 0, 0, 0 with its colour. Reads never wait:
// they take the scan's point-data lock once, shared with other readers (iterators over the
// scan included), and give YV_POINT_LOCK_REFUSED (0x8001) when a load or an unload holds
// it; the app may try again.
//
//   if (scan->loadData() == YVMessages::YV_OK) {
//     YVPointXYZRGB p;
//     if (scan->getPoint(row, column, p) == YVMessages::YV_OK) use(p);
//   }
//
// A scan is also an object of the workspace's tree (YVObject): its attributes, name and
// place in the tree are reached through that part. Every member may be called from any
// thread. Once the workspace is closed the counts are 0 and reads give 1.
#include <cstdint>

#include "platform/export.h"
#include "platform/win32types.h"
#include "yvarray.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvmessages.h"
#include "yvobject.h"
#include "yvpointaccess.h"
#include "yvpointxyzrgb.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YVScanImpl;

class YV_API YVScan : public YVPointAccess, public BaseNode, public YVObject {
  UZ_DECLARE_CLASS()
 public:
  explicit YVScan(YVScanImpl& impl);
  ~YVScan() override;

  // True when both handles stand for the same scan.
  bool operator==(const YVScan& other) const;

  // Whether the scan's points are in memory.
  virtual bool dataLoaded() const;
  // The grid (0 without points).
  std::uint64_t getNumRows() const;
  std::uint64_t getNumCols() const;
  virtual std::uint64_t getNumPoints() const;

  // The point of a cell: YV_OK (0), 1 when the points are not loaded or the cell lies
  // outside the grid (point untouched), 0x8001 when the points are locked.
  YV_RESULT getPoint(int row, int col, YVPointXYZRGB& point) const;
  // The cells of a rectangle (left and top included, right and bottom excluded), one inner
  // array per row from top: 0; 1 when not loaded or when the rectangle is not inside the
  // grid (an all-zero rectangle passes and gives no rows), arrays untouched; 0x8001 when
  // the points are locked.
  YV_RESULT getPoints(const RECT& rect, YVArray<YVArray<YVPointXYZRGB>>& points) const;
  // Scan to global coordinates (row vectors: a point p becomes p * M); the identity for a
  // scan without points. The one transformation every read of the scan applies.
  Mat4d<double> getTrafoToGlobal() const;

  // Brings the points into memory (waiting while the host still loads them) or drops them:
  // YV_OK, or YV_FAILED.
  YV_RESULT loadData();
  YV_RESULT unloadData();

  // Every point with a return, cell by cell in row order. The iterator loads the scan if
  // needed (and unloads it again when it goes) and holds it locked for its whole life, shared
  // with other readers (getPoint and getPoints still read); an unload takes effect once it goes. It
  // yields nothing when a load or an unload held the lock as it was made.
  SmartPtr<YVPointIterator> iterator() override;

  // Internal.
  SmartPtr<YVScanImpl> getImpl() const;

 private:
  SmartPtr<YVScanImpl> impl_;
};

}  // namespace YV_1_1
