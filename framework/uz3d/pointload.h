#pragma once
// Waiting until the points that the open 3D viewers ask for are loaded.
#include "platform/export.h"
#include "uzlib/modelcontext.h"

namespace uZ3dv7m5p1i3199t0 {

class UZ_API PointLoadDoneHandler {
 public:
  explicit PointLoadDoneHandler(uZv7m5p1i3199t0::PointLoadHandler& handler) noexcept : handler_(handler) {}
  // Loads every scan not loaded yet of the databases that the open 3D viewers' point-load
  // contexts name (on the calling thread, without a model lock) and waits for the
  // loader's structure builds. The timeout and the flag are accepted for the call shape:
  // nothing here waits for anything but the loads it makes and the builds that run.
  void waitForLoadingDone(unsigned long timeout, int flag);

 private:
  uZv7m5p1i3199t0::PointLoadHandler& handler_;
};

}  // namespace uZ3dv7m5p1i3199t0
