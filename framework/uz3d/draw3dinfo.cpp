/*
 * Supplies the matrix arithmetic of a draw pass and the renderer that hands matrices and states to
 * OpenGL. Products and inverses are plain functions without shared state, while the renderer
 * changes the context current on the calling thread. Its overlay mode saves OpenGL state on entry
 * and restores it on exit, so the two calls must come as a pair on the same context.
 */
#include "uz3d/draw3dinfo.h"

#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {
namespace {

template <class T>
Mat4d<T> product(const Mat4d<T>& a, const Mat4d<T>& b) noexcept {
  Mat4d<T> r;
  for (unsigned i = 0; i < 4; ++i) {
    for (unsigned j = 0; j < 4; ++j) {
      T sum = T(0);
      // Sums from k = 3 down, so the translation row starts with b's own translation. Moving by 1
      // and then by 2 along x gives 2 + 1 = 3 there. The order affects rounding, so changing it
      // can alter the last bits.
      for (int k = 3; k >= 0; --k) sum += a(i, unsigned(k)) * b(unsigned(k), j);
      r(i, j) = sum;
    }
  }
  return r;
}

}  // namespace

Mat4d<float> multiply(const Mat4d<float>& a, const Mat4d<float>& b) noexcept { return product(a, b); }
Mat4d<double> multiply(const Mat4d<double>& a, const Mat4d<double>& b) noexcept { return product(a, b); }

Mat4d<float> toFloat(const Mat4d<double>& m) noexcept {
  Mat4d<float> f;
  for (unsigned i = 0; i < 16; ++i) f.m[i] = float(m.m[i]);
  return f;
}

Mat4d<double> invert(const Mat4d<double>& m) noexcept {
  // Gauss-Jordan with partial pivoting on [m | I].
  double a[4][8];
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 8; ++c) a[r][c] = c < 4 ? m(r, c) : (c - 4 == r ? 1.0 : 0.0);
  for (unsigned c = 0; c < 4; ++c) {
    // Taking the largest entry of the column as pivot limits rounding errors and avoids dividing
    // by a zero that a row swap can remove. If even the largest is zero, the matrix is singular.
    unsigned pivot = c;
    for (unsigned r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0.0) return Mat4d<double>(1);
    for (unsigned k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    // Copied first because the loop overwrites a[c][c] with 1 on its way; f below is copied for
    // the same reason.
    const double scale = a[c][c];
    for (unsigned k = 0; k < 8; ++k) a[c][k] /= scale;
    for (unsigned r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (unsigned k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Mat4d<double> inverse;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) inverse(r, c) = a[r][c + 4];
  return inverse;
}

UZ_IMPLEMENT_CLASS(Renderer, L"Renderer", YV_1_1::BaseNode, uZv7m5p1i3199t0::frameworkModule())

Renderer::Renderer(int width, int height) : width_(width), height_(height) {}
Renderer::~Renderer() = default;

// Leaves the model-view stack selected, so later matrix calls act on it.
void Renderer::loadMatrix(const Mat4d<float>& m) {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m.m);
}

void Renderer::setStateSwitch(bool on) {
  stateSwitch_ = on;
  if (on)
    glEnable(GL_LIGHTING);
  else
    glDisable(GL_LIGHTING);
}

// Calls do not nest: a second one changes nothing, and a single endOverlay leaves the mode.
// Without that check the saved states and matrices would be pushed twice but popped once.
void Renderer::beginOverlay() {
  if (overlay_) return;
  overlay_ = true;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, double(width_), 0.0, double(height_), -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void Renderer::endOverlay() {
  if (!overlay_) return;
  overlay_ = false;
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace uZ3dv7m5p1i3199t0
