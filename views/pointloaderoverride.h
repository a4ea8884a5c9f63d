#pragma once
// The one process-wide override of the point loading that every
// ScopedPointLoaderWaitSettings joins: counted, so that overlapping scopes (also for
// different viewers, also on different threads) neither lose the host's setting nor a
// viewer's databases. The first scope saves and changes, the last one puts back.
#include <map>
#include <mutex>

#include "uz3d/oglviewer.h"
#include "uzlib/baseviewer.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class PointLoaderOverride {
 public:
  // A scope for the viewer begins (the caller holds the current context's model lock) or
  // ends (this takes every model lock first). Model locks come before the override's lock.
  void begin(uZ::BaseViewer* viewer);
  void end(uZ::BaseViewer* viewer);

 private:
  // Every open 3D viewer that no scope waits for asks for no points; those waited for ask
  // for what they asked for before.
  void apply();
  void restoreAll();

  std::mutex lock_;
  int scopes_ = 0;
  std::map<uZ::BaseViewer*, int> waitedFor_;
  bool settingSaved_ = false;
  double savedSetting_ = 0.0;
  // The databases a viewer asked for before it was emptied, by its window's key.
  std::map<SmartPtr<uZ::BaseWindowKeepAliveKey>, uZ3d::DataBaseSet, SmartPtrAddressLess> saved_;
};

PointLoaderOverride& scopedPointLoaderOverride();

}  // namespace YV_1_1
