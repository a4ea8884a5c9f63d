/*
 * Keeps a camera as a position, three angles and a field of view, and computes directions and
 * matrices from them on demand. Angles become an orthonormal frame in one helper, which the
 * direction getters, the view matrix and setCamDir share, so they agree on signs and axes. One
 * mutex guards the values for the length of a single call. A second mutex, held through
 * AllocCamera, keeps whole sequences of calls by different writers apart.
 */
#include "uz3d/camera.h"

#include <cmath>
#include <utility>

#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {
namespace {

// Radians per degree: multiply to enter the trigonometric functions, divide to come back to
// degrees.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Three unit vectors at right angles to each other, with right = direction x up.
struct Frame {
  Vec3d<double> direction, up, right;
};

// The order of the arguments matters: swapping them flips the sign, and with it left and right.
Vec3d<double> cross(const Vec3d<double>& a, const Vec3d<double>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec3d<double>& a, const Vec3d<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Yaw 0 and pitch 0 look along +y with +z up; yaw turns left about z, pitch lifts the view,
// roll turns the up direction clockwise about the viewing axis.
Frame frameOf(double pitch, double yaw, double roll) {
  const double p = pitch * kDegree, y = yaw * kDegree, r = roll * kDegree;
  // At yaw 90 and pitch 0 this gives (-1, 0, 0), a quarter turn left from +y.
  const Vec3d<double> d{-std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), std::sin(p)};
  const Vec3d<double> u0{std::sin(y) * std::sin(p), -std::cos(y) * std::sin(p), std::cos(p)};
  const Vec3d<double> r0 = cross(d, u0);
  // Roll turns the up vector within the plane of u0 and r0, so it stays a unit vector at right
  // angles to d. At roll 90 it becomes -r0. setCamDir inverts exactly this formula, so a change of
  // sign here has to be made there too.
  const Vec3d<double> u{u0.x * std::cos(r) - r0.x * std::sin(r), u0.y * std::cos(r) - r0.y * std::sin(r),
                        u0.z * std::cos(r) - r0.z * std::sin(r)};
  return {d, u, cross(d, u)};
}

Vec3d<float> narrow(const Vec3d<double>& v) { return {float(v.x), float(v.y), float(v.z)}; }

}  // namespace

UZ_IMPLEMENT_CLASS(Camera, L"Camera", YV_1_1::BaseNode, uZv7m5p1i3199t0::frameworkModule())

Camera::Camera() = default;
Camera::~Camera() = default;

Vec3d<float> Camera::getCamPos() const {
  std::lock_guard<std::mutex> l(state_);
  return position_;
}
void Camera::setCamPos(const Vec3d<float>& position) {
  std::lock_guard<std::mutex> l(state_);
  position_ = position;
}
Vec3d<float> Camera::extractCamDir() const {
  std::lock_guard<std::mutex> l(state_);
  return narrow(frameOf(rotX_, rotZ_, rotView_).direction);
}
Vec3d<float> Camera::extractCamUpDir() const {
  std::lock_guard<std::mutex> l(state_);
  return narrow(frameOf(rotX_, rotZ_, rotView_).up);
}

// Works out all three angles before taking the lock, then stores them together, so a reader cannot
// see a new pitch with an old yaw. state_ is not recursive, so the getRotZVal call must stay ahead
// of the lock.
void Camera::setCamDir(const Vec3d<float>& direction, const Vec3d<float>& up) {
  Vec3d<double> d{direction.x, direction.y, direction.z};
  const double length = std::sqrt(dot(d, d));
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(length > 0.0)) return;
  d = {d.x / length, d.y / length, d.z / length};
  // Rounding can leave d.z slightly beyond 1, where asin gives NaN; the clamp prevents that. The
  // pitch lies within -90 to 90.
  const double pitch = std::asin(std::fmax(-1.0, std::fmin(1.0, d.z))) / kDegree;
  // Looking straight up or down the yaw is free: keep it.
  const double yaw = std::hypot(d.x, d.y) > 1e-12 ? std::atan2(-d.x, d.y) / kDegree : double(getRotZVal());
  const Frame unrolled = frameOf(pitch, yaw, 0.0);
  const Vec3d<double> u{up.x, up.y, up.z};
  // Projects the wanted up direction on the unrolled up and right vectors. Any part along the
  // viewing direction drops out, and atan2 needs only the ratio, so the vector need not be
  // normalised. An up vector equal to minus the unrolled right gives cosine 0 and sine 1, hence
  // roll 90. If both are zero, the up direction says nothing about roll and 0 is used.
  const double cosine = dot(u, unrolled.up), sine = -dot(u, cross(unrolled.direction, unrolled.up));
  const double roll = (cosine == 0.0 && sine == 0.0) ? 0.0 : std::atan2(sine, cosine) / kDegree;
  std::lock_guard<std::mutex> l(state_);
  rotX_ = float(pitch);
  rotZ_ = float(yaw);
  rotView_ = float(roll);
}

float Camera::getRotXVal() const {
  std::lock_guard<std::mutex> l(state_);
  return rotX_;
}
void Camera::setRotXVal(float degrees) {
  std::lock_guard<std::mutex> l(state_);
  rotX_ = degrees;
}
float Camera::getRotZVal() const {
  std::lock_guard<std::mutex> l(state_);
  return rotZ_;
}
void Camera::setRotZVal(float degrees) {
  std::lock_guard<std::mutex> l(state_);
  rotZ_ = degrees;
}
float Camera::getRotViewVal() const {
  std::lock_guard<std::mutex> l(state_);
  return rotView_;
}
void Camera::setRotViewVal(float degrees) {
  std::lock_guard<std::mutex> l(state_);
  rotView_ = degrees;
}

double Camera::getAspectRatio() const {
  std::lock_guard<std::mutex> l(state_);
  return aspect_;
}
void Camera::setAspectRatio(double ratio) {
  std::lock_guard<std::mutex> l(state_);
  aspect_ = ratio;
}
void Camera::setOutOfDate() {
  std::lock_guard<std::mutex> l(state_);
  outOfDate_ = true;
}
// Reads and clears the flag under one lock, so a mark set by another thread is either returned now
// or kept for the next call.
bool Camera::takeOutOfDate() {
  std::lock_guard<std::mutex> l(state_);
  return std::exchange(outOfDate_, false);
}

float Camera::getWidth(float distance) const {
  std::lock_guard<std::mutex> l(state_);
  // Twice the opposite side of a right triangle with half the field of view as its angle: 60
  // degrees at distance 10 gives 2 * 10 * tan(30), about 11.55.
  return float(2.0 * distance * std::tan(fieldOfView_ * kDegree / 2.0));
}
void Camera::setWidth(float width, float distance) {
  if (!(width > 0.0f) || !(distance > 0.0f)) return;
  std::lock_guard<std::mutex> l(state_);
  // The inverse of getWidth: width 20 at distance 10 gives 2 * atan(1), which is 90 degrees.
  fieldOfView_ = float(2.0 * std::atan(width / (2.0 * distance)) / kDegree);
}
float Camera::getFieldOfView() const {
  std::lock_guard<std::mutex> l(state_);
  return fieldOfView_;
}

Mat4d<double> Camera::viewMatrix() const {
  Vec3d<float> p;
  Frame f;
  {
    // Position and angles are copied under one lock, so the matrix never mixes two states; the
    // rest works on the copies.
    std::lock_guard<std::mutex> l(state_);
    p = position_;
    f = frameOf(rotX_, rotZ_, rotView_);
  }
  // Eye space: x right, y up, -z the viewing direction. Column c of the 3x3 block holds
  // the eye axis c in world coordinates (row vectors).
  const Vec3d<double> axes[3] = {f.right, f.up, {-f.direction.x, -f.direction.y, -f.direction.z}};
  const Vec3d<double> eye{p.x, p.y, p.z};
  Mat4d<double> m(1);
  for (unsigned c = 0; c < 3; ++c) {
    m(0, c) = axes[c].x;
    m(1, c) = axes[c].y;
    m(2, c) = axes[c].z;
    // The translation row moves the eye to the origin. With the default camera at (0, -10, 0)
    // looking along +y, the third axis is (0, -1, 0), so the point (0, 0, 0) gets z = -10: ten
    // units in front of the eye.
    m(3, c) = -dot(eye, axes[c]);
  }
  return m;
}

// Takes the writer mutex, not state_, so the holder can still call the camera's getters and
// setters. A thread must not nest two of these on one camera, since the mutex is not recursive.
// The camera has to outlive this object; a null camera means no lock.
AllocCamera::AllocCamera(Camera* camera) : camera_(camera) {
  if (camera_ != nullptr) camera_->writeLock().lock();
}
AllocCamera::~AllocCamera() {
  if (camera_ != nullptr) camera_->writeLock().unlock();
}

}  // namespace uZ3dv7m5p1i3199t0
