#pragma once
// What a camera handle holds: the view and its scene root, while the view is open. The
// impl listens to its view and lets go of both when the view closes (from then on it is
// inert); the handle takes it off the view's listeners when the handle goes, so that
// camera handles do not pile up on a view.
#include <atomic>
#include <mutex>

#include "platform/export.h"
#include "uz3d/scene.h"
#include "yvcamera.h"
#include "yvview3d.h"
#include "yvvieweventlistener.h"

namespace YV_1_1 {

class YV_TEST_API YVCamera::YVCameraImpl : public YVViewEventListener {
  UZ_DECLARE_CLASS()
 public:
  // Registers itself as a listener of the view.
  YVCameraImpl(YVView3d& view, uZ3d::_3Root& root, CameraMode mode);
  // A copy shares view and root and is not registered with the view.
  YVCameraImpl(const YVCameraImpl& other);
  YVCameraImpl& operator=(const YVCameraImpl& other);

  void getCamPosition(Vec3d<float>& out) const;
  void setCamPosition(Vec3d<float> p);
  void getCamDirection(Vec3d<float>& out) const;
  void setCamDirection(Vec3d<float> dir, Vec3d<float> up);
  float getCamPitch() const;
  void setCamPitch(float a);
  float getCamYaw() const;
  void setCamYaw(float a);
  float getCamRoll() const;
  void setCamRoll(float a);
  double getCamAspectRatio() const;
  void setCamAspectRatio(double r);
  float getWidth(float f) const;
  void setWidth(float a, float b);
  void getCamDirUp(Vec3d<float>& out);
  CameraMode getCameraMode() const noexcept { return mode_.load(std::memory_order_acquire); }
  void setCameraMode(CameraMode m);

  // The handle goes: leave the view's listeners (nothing once detached).
  void leaveView();

 protected:
  ~YVCameraImpl() override;
  void onViewDestroyed(const SmartPtr<YVViewEvent>& event) override;

 private:
  struct Held {
    SmartPtr<YVView3d> view;
    SmartPtr<uZ3d::_3Root> root;
    SmartPtr<uZ3d::Camera> camera;  // null when there is no root or it has none
  };
  Held held() const;
  // A write: the camera under AllocCamera, then the view redrawn (also without camera).
  template <class Write>
  void write(Write w);

  std::atomic<CameraMode> mode_;
  mutable std::mutex lock_;  // view and root: the view's close clears them on its thread
  SmartPtr<YVView3d> view_;
  SmartPtr<uZ3d::_3Root> root_;
};

}  // namespace YV_1_1
