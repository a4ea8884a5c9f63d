#pragma once
// The camera of a 3D scene: where it stands (relative to the scene root's origin offset),
// where it looks (three angles in degrees: pitch about x, yaw about z, roll about the
// viewing axis), its aspect ratio and its horizontal field of view. Every read and write
// is consistent on its own; a writer that must not interleave with another holds
// AllocCamera.
#include <mutex>

#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/namespaces.h"
#include "yvbase/uzclass.h"
#include "yvvaluetypes.h"

namespace uZ3dv7m5p1i3199t0 {

using YV_1_1::Mat4d;
using YV_1_1::Vec3d;

class UZ_API Camera : public YV_1_1::BaseNode {
  UZ_DECLARE_CLASS()
 public:
  Camera();
  ~Camera() override;

  Vec3d<float> getCamPos() const;
  void setCamPos(const Vec3d<float>& position);
  // The viewing and the up direction (unit vectors) the three angles give.
  Vec3d<float> extractCamDir() const;
  Vec3d<float> extractCamUpDir() const;
  // Sets the angles from a viewing and an up direction (the up direction is made
  // orthogonal to the viewing one; a zero viewing direction changes nothing).
  void setCamDir(const Vec3d<float>& direction, const Vec3d<float>& up);
  float getRotXVal() const;
  void setRotXVal(float degrees);
  float getRotZVal() const;
  void setRotZVal(float degrees);
  float getRotViewVal() const;
  void setRotViewVal(float degrees);

  double getAspectRatio() const;
  void setAspectRatio(double ratio);
  // Marks what the camera derives from its values (the projection) as out of date; the
  // viewer rebuilds it in its next pass.
  void setOutOfDate();
  bool takeOutOfDate();

  // The width of the view at a distance from the camera, and the setter that makes the
  // view `width` wide at `distance` (the field of view follows; values <= 0 are refused).
  virtual float getWidth(float distance) const;
  virtual void setWidth(float width, float distance);
  // The horizontal field of view in degrees.
  float getFieldOfView() const;

  // The view matrix (row vectors, p' = p * M) for points relative to the origin offset.
  Mat4d<double> viewMatrix() const;

  // Serialises writers (AllocCamera).
  std::mutex& writeLock() const noexcept { return writeLock_; }

 private:
  mutable std::mutex state_;
  mutable std::mutex writeLock_;
  Vec3d<float> position_{0.0f, -10.0f, 0.0f};
  float rotX_ = 0.0f, rotZ_ = 0.0f, rotView_ = 0.0f;
  double aspect_ = 1.0;
  float fieldOfView_ = 60.0f;
  bool outOfDate_ = true;
};

// A scoped write lock on a camera.
class UZ_API AllocCamera {
 public:
  explicit AllocCamera(Camera* camera);
  AllocCamera(const AllocCamera&) = delete;
  AllocCamera& operator=(const AllocCamera&) = delete;
  ~AllocCamera();

 private:
  Camera* camera_;
};

}  // namespace uZ3dv7m5p1i3199t0
