#pragma once
// Everything an app can take a point iterator from: a scan, the point cloud, a selection.
#include "platform/export.h"
#include "yvbase/uzclass.h"
#include "yvpointiterator.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_API YVPointAccess {
 public:
  struct ClassCreator;
  static const uZClass* Class();
  virtual const uZClass* getClassType() const;
  static void initStatics();
  static void clearStatics();

  // A new iterator over the points; null when there is nothing to read.
  virtual SmartPtr<YVPointIterator> iterator() = 0;

 protected:
  YVPointAccess() = default;
  YVPointAccess(const YVPointAccess&) = default;
  YVPointAccess& operator=(const YVPointAccess&) = default;
  virtual ~YVPointAccess();
};

}  // namespace YV_1_1
