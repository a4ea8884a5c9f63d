#pragma once
// While it lives, the host's point loading favours one viewer: the other open 3D viewers
// ask for no points, and the loader's pause between loads is 0.0. Scopes may overlap (on
// any threads): the changes hold from the first until the last of them ends, and then
// everything is put back as it was before the first.
#include "platform/export.h"

namespace uZv7m5p1i3199t0 {
class BaseViewer;
}

namespace YV_1_1 {

class YV_API ScopedPointLoaderWaitSettings {
 public:
  explicit ScopedPointLoaderWaitSettings(uZv7m5p1i3199t0::BaseViewer* viewer);
  ScopedPointLoaderWaitSettings(const ScopedPointLoaderWaitSettings&) = delete;
  ScopedPointLoaderWaitSettings& operator=(const ScopedPointLoaderWaitSettings&) = delete;
  ~ScopedPointLoaderWaitSettings();

 private:
  uZv7m5p1i3199t0::BaseViewer* viewer_;
  bool active_ = false;
};

}  // namespace YV_1_1
