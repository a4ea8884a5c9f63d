#pragma once
// App content drawn in the view's overlay mode: window pixels with the origin at the lower
// left, shifted by the overlay's position ((0, 0) until set), over the scene.
#include "platform/export.h"
#include "yvrenderable3d.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YV_API YVOverlay3D : public YVRenderable3D {
  UZ_DECLARE_CLASS()
 public:
  YVOverlay3D() noexcept = default;
  YVOverlay3D(const YVOverlay3D& other) noexcept;
  YVOverlay3D& operator=(const YVOverlay3D& other) noexcept;

  SVec2d<int> getPosition() const { return position_; }
  void setPosition(SVec2d<int> p) { position_ = p; }

 protected:
  ~YVOverlay3D() override;

 private:
  SVec2d<int> position_{0, 0};
};

}  // namespace YV_1_1
