#pragma once
// The camera of one 3D view: position (global coordinates), viewing and up direction,
// pitch, yaw and roll (degrees), aspect ratio, width and mode. Setters redraw the view.
// Once the view closed the camera is inert: getters give 0 or leave their output alone,
// setters do nothing.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YV_API YVCamera : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  class YVCameraImpl;
  // 0 perspective, 1 parallel; other values are kept but change nothing.
  enum CameraMode : int { CAMERA_PERSPECTIVE = 0, CAMERA_PARALLEL = 1 };

  explicit YVCamera(const SmartPtr<YVCameraImpl>& impl);
  // Stops following the view (the impl leaves the view's listeners).
  ~YVCamera() override;

  virtual void getCamPosition(Vec3d<float>& position) const;
  virtual void setCamPosition(Vec3d<float> position);
  virtual void getCamDirection(Vec3d<float>& direction) const;
  virtual void setCamDirection(Vec3d<float> direction, Vec3d<float> up);
  virtual float getCamPitch() const;
  virtual void setCamPitch(float degrees);
  virtual float getCamYaw() const;
  virtual void setCamYaw(float degrees);
  virtual float getCamRoll() const;
  virtual void setCamRoll(float degrees);
  virtual double getCamAspectRatio() const;
  virtual void setCamAspectRatio(double ratio);
  // The view's width at a distance; the setter makes it `width` at `distance`.
  virtual float getWidth(float distance) const;
  virtual void setWidth(float width, float distance);
  virtual void getCamDirUp(Vec3d<float>& up);
  CameraMode getCameraMode() const;
  void setCameraMode(CameraMode mode);

 private:
  SmartPtr<YVCameraImpl> impl_;
};

}  // namespace YV_1_1
