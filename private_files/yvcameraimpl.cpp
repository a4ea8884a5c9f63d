/*
 * Reads and writes the camera under a view's scene root for a camera handle, while the view is
 * open. The accessors start from held(), a snapshot of references taken under lock_, and then work
 * without that lock. Setters other than setCameraMode pass a lambda to write(), which locks the
 * camera, runs it and redraws the view; setCameraMode sets an attribute of the root under the
 * model lock. onViewDestroyed drops the view and then the root, after which getters find no camera
 * and write() does nothing.
 */
#include "private_files/yvcameraimpl.h"

#include <cmath>
#include <utility>

#include "attributes/attr.h"
#include "core/module_globals.h"
#include "platform/mfc.h"
#include "uz3d/camera.h"
#include "uzlib/allocmain.h"
#include "uzlib/models.h"

namespace YV_1_1 {

// Registered under BaseNode, although its C++ base is the view listener.
UZ_IMPLEMENT_CLASS(YVCamera::YVCameraImpl, L"YVCamera::YVCameraImpl", BaseNode, theModule())

YVCamera::YVCameraImpl::YVCameraImpl(YVView3d& view, uZ3d::_3Root& root, CameraMode mode)
    : mode_(mode), view_(&view), root_(&root) {
  // Comes last, when view and root are set, since an event may arrive as soon as the impl is
  // listed. View and impl then hold each other until leaveView or onViewDestroyed breaks the
  // circle.
  view.addEventListener(SmartPtr<YVEventListener>(this));
}

YVCamera::YVCameraImpl::YVCameraImpl(const YVCameraImpl& other)
    : YVViewEventListener(other), mode_(other.getCameraMode()) {
  Held h = other.held();
  view_ = std::move(h.view);
  root_ = std::move(h.root);
}

YVCamera::YVCameraImpl& YVCamera::YVCameraImpl::operator=(const YVCameraImpl& other) {
  if (this == &other) return *this;
  // The other's lock is released before this one's is taken, so two impls assigned to each other
  // on two threads cannot deadlock.
  Held h = other.held();
  mode_.store(other.getCameraMode());
  std::lock_guard<std::mutex> l(lock_);
  std::swap(view_, h.view);  // the old ones go with h, after the lock
  std::swap(root_, h.root);
  return *this;
}

YVCamera::YVCameraImpl::~YVCameraImpl() {
  root_.reset();
  view_.reset();
}

YVCamera::YVCameraImpl::Held YVCamera::YVCameraImpl::held() const {
  Held h;
  {
    std::lock_guard<std::mutex> l(lock_);
    h.view = view_;
    h.root = root_;
  }
  // The local reference keeps the root alive here, even if the view closes on another thread
  // meanwhile.
  if (h.root) h.camera = h.root->getCamera();
  return h;
}

void YVCamera::YVCameraImpl::leaveView() {
  SmartPtr<YVView3d> view;
  {
    std::lock_guard<std::mutex> l(lock_);
    view = view_;
  }
  // The view's listener set holds this impl: taking it out may release it, so the caller
  // holds a reference.
  if (view) view->removeEventListener(SmartPtr<YVEventListener>(this));
}

void YVCamera::YVCameraImpl::onViewDestroyed(const SmartPtr<YVViewEvent>&) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<YVView3d> view;
  {
    std::lock_guard<std::mutex> l(lock_);
    view = std::move(view_);
  }
  view.reset();
  // The root is released under the model lock, which is taken before lock_. setCameraMode has let
  // go of lock_ by the time it asks for the model lock, so the two cannot block each other.
  uZ::AllocMain lock(true, theModels()->context(uZ::Models::CurrentContext));
  SmartPtr<uZ3d::_3Root> root;
  {
    std::lock_guard<std::mutex> l(lock_);
    root = std::move(root_);
  }
  root.reset();
}

template <class Write>
void YVCamera::YVCameraImpl::write(Write w) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  if (!h.view) return;  // detached: nothing at all
  // A camera is only found through the root, so the root is set here too. The camera lock ends
  // with this block, before the redraw.
  if (h.camera) {
    uZ3d::AllocCamera lock(h.camera.get());
    w(*h.camera, *h.root);
  }
  h.view->updateView();
}

void YVCamera::YVCameraImpl::getCamPosition(Vec3d<float>& out) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  if (!h.camera) return;
  const Vec3d<float> p = h.camera->getCamPos();
  const Vec3d<double> o = h.root->getOriginOffset();
  // The camera keeps its position relative to the root's origin offset: with an offset of 1000 a
  // stored x of 2.5 reads as 1002.5, and setCamPosition turns 1002.5 back into 2.5.
  out = {float(double(p.x) + o.x), float(double(p.y) + o.y), float(double(p.z) + o.z)};
}

void YVCamera::YVCameraImpl::setCamPosition(Vec3d<float> p) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root& root) {
    const Vec3d<double> o = root.getOriginOffset();
    c.setCamPos({float(double(p.x) - o.x), float(double(p.y) - o.y), float(double(p.z) - o.z)});
  });
}

void YVCamera::YVCameraImpl::getCamDirection(Vec3d<float>& out) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (const Held h = held(); h.camera) out = h.camera->extractCamDir();
}

void YVCamera::YVCameraImpl::setCamDirection(Vec3d<float> dir, Vec3d<float> up) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root&) { c.setCamDir(dir, up); });
}

void YVCamera::YVCameraImpl::getCamDirUp(Vec3d<float>& out) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (const Held h = held(); h.camera) out = h.camera->extractCamUpDir();
}

float YVCamera::YVCameraImpl::getCamPitch() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  return h.camera ? h.camera->getRotXVal() : 0.0f;
}
void YVCamera::YVCameraImpl::setCamPitch(float a) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root&) { c.setRotXVal(a); });
}
float YVCamera::YVCameraImpl::getCamYaw() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  return h.camera ? h.camera->getRotZVal() : 0.0f;
}
void YVCamera::YVCameraImpl::setCamYaw(float a) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root&) { c.setRotZVal(a); });
}
float YVCamera::YVCameraImpl::getCamRoll() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  return h.camera ? h.camera->getRotViewVal() : 0.0f;
}
void YVCamera::YVCameraImpl::setCamRoll(float a) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root&) { c.setRotViewVal(a); });
}

double YVCamera::YVCameraImpl::getCamAspectRatio() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  return h.camera ? h.camera->getAspectRatio() : 0.0;
}

void YVCamera::YVCameraImpl::setCamAspectRatio(double r) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root&) {
    const double current = c.getAspectRatio();
    // An equal ratio leaves the camera as it is, though write() still redraws the view. NaN needs
    // its own test because it compares unequal to everything, itself included.
    if (r == current || std::isnan(r) || std::isnan(current)) return;
    c.setAspectRatio(r);
    c.setOutOfDate();
  });
}

float YVCamera::YVCameraImpl::getWidth(float f) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const Held h = held();
  return h.camera ? h.camera->getWidth(f) : 0.0f;
}

void YVCamera::YVCameraImpl::setWidth(float a, float b) {
  write([&](uZ3d::Camera& c, uZ3d::_3Root&) { c.setWidth(a, b); });
}

void YVCamera::YVCameraImpl::setCameraMode(CameraMode m) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  // Stored before any check, so getCameraMode returns m even when detached or when m is neither of
  // the two modes passed on to the root.
  mode_.store(m, std::memory_order_release);
  const Held h = held();
  if (!h.root || (m != CAMERA_PERSPECTIVE && m != CAMERA_PARALLEL)) return;
  // Under the model lock: the drawing thread reads the attribute under it.
  uZ::AllocMain lock(true, theModels()->context(uZ::Models::CurrentContext));
  uZ::Attribute* a = h.root->getAttribute(uZ3d::_3Root::CameraModeToken);
  if (a == nullptr || !a->getClassType()->isDerivedFrom(uZ::Attr<int>::Class())) return;
  auto* mode = static_cast<uZ::Attr<int>*>(a);
  if (mode->valueHolder()->value != int(m)) mode->setValue(int(m), nullptr, nullptr);
}

}  // namespace YV_1_1
