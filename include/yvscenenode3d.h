#pragma once
// App content drawn in its own frame, placed in the workspace by a 4x4 transformation
// (points are row vectors: p' = p * M; m12..m14 the translation).
#include "platform/export.h"
#include "yvrenderable3d.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YV_API YVSceneNode3D : public YVRenderable3D {
  UZ_DECLARE_CLASS()
 public:
  YVSceneNode3D() noexcept;
  YVSceneNode3D(const YVSceneNode3D& other) noexcept;
  YVSceneNode3D& operator=(const YVSceneNode3D& other) noexcept;

  Mat4d<double> getTransformation() const { return transformation_; }
  // Stores the matrix; one with last column (0, 0, 0, w), w not 0 or 1, is divided by w.
  void setTransformation(const Mat4d<double>& m) {
    transformation_ = m;
    transformation_.normalizeAffine();
  }
  Vec3d<double> getPosition() const { return transformation_.getTranslation(); }
  void setPosition(Vec3d<double> p) { transformation_.setTranslation(p); }
  // Axis and angle in radians (counter-clockwise seen from the axis' tip).
  Vec4d<double> getRotation() const { return transformation_.getRotation(); }
  void setRotation(Vec4d<double> r) { transformation_.setRotation(r); }
  Quaternion<double> getRotationQuaternion() const { return transformation_.getRotationQuaternion(); }
  // The zero quaternion gives the identity rotation.
  void setRotationQuaternion(Quaternion<double> q) { transformation_.setRotationQuaternion(q); }

 protected:
  ~YVSceneNode3D() override;

 private:
  Mat4d<double> transformation_;
};

}  // namespace YV_1_1
