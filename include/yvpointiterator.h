#pragma once
// A forward-only cursor over points: call next() until it gives false and read each point
// with getCurrentPoint or currentPoint. The current point is all zero until next() first
// succeeds and keeps its last value once next() gave false.
//
//   SmartPtr<YVPointIterator> it = scan->iterator();
//   while (it && it->next()) use(it->currentPoint());
//
// An iterator is meant for one thread at a time. Iterators over a scan or a block
// selection hold the scan's point data locked while they walk it, shared with other readers
// (getPoint and getPoints of that scan still read); an unload takes effect only once they let go, so
// drop them when done.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvpointxyzrgb.h"

namespace YV_1_1 {

class YV_API YVPointIterator : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  ~YVPointIterator() override;

  // Moves to the next point: true and a new current point, or false when there is none.
  virtual bool next() = 0;
  virtual void getCurrentPoint(YVPointXYZRGB& point) = 0;
  virtual YVPointXYZRGB currentPoint() = 0;
};

}  // namespace YV_1_1
