/*
 * Passes every camera call on to the implementation behind the handle, which keeps no camera state
 * itself. The calls dereference impl_ untested and so need a handle built on a non-null
 * implementation; the destructor alone accepts null. Vectors come back through the reference
 * argument, plain numbers as the return value.
 */
#include "yvcamera.h"

#include "core/module_globals.h"
#include "private_files/yvcameraimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVCamera, L"YVCamera", BaseNode, theModule())

YVCamera::YVCamera(const SmartPtr<YVCameraImpl>& impl) : impl_(impl) {}

// The body runs while impl_ still holds its reference, so the implementation is alive when it is
// told to leave the view; the reference is dropped after that.
YVCamera::~YVCamera() {
  // Each getCamera() made an impl that listens to the view; it leaves with its handle.
  if (impl_) impl_->leaveView();
}

void YVCamera::getCamPosition(Vec3d<float>& p) const { impl_->getCamPosition(p); }
void YVCamera::setCamPosition(Vec3d<float> p) { impl_->setCamPosition(p); }
void YVCamera::getCamDirection(Vec3d<float>& d) const { impl_->getCamDirection(d); }
void YVCamera::setCamDirection(Vec3d<float> d, Vec3d<float> up) { impl_->setCamDirection(d, up); }
float YVCamera::getCamPitch() const { return impl_->getCamPitch(); }
void YVCamera::setCamPitch(float a) { impl_->setCamPitch(a); }
float YVCamera::getCamYaw() const { return impl_->getCamYaw(); }
void YVCamera::setCamYaw(float a) { impl_->setCamYaw(a); }
float YVCamera::getCamRoll() const { return impl_->getCamRoll(); }
void YVCamera::setCamRoll(float a) { impl_->setCamRoll(a); }
double YVCamera::getCamAspectRatio() const { return impl_->getCamAspectRatio(); }
void YVCamera::setCamAspectRatio(double r) { impl_->setCamAspectRatio(r); }
float YVCamera::getWidth(float f) const { return impl_->getWidth(f); }
void YVCamera::setWidth(float a, float b) { impl_->setWidth(a, b); }
void YVCamera::getCamDirUp(Vec3d<float>& up) { impl_->getCamDirUp(up); }
YVCamera::CameraMode YVCamera::getCameraMode() const { return impl_->getCameraMode(); }
void YVCamera::setCameraMode(CameraMode m) { impl_->setCameraMode(m); }

}  // namespace YV_1_1
