#pragma once
// One draw pass of a 3D viewer: the stack of model-view matrices that scene objects push
// while they draw, the renderer that loads matrices and switches its states, and the
// pass's figure (the scan points it drew). Used on the viewer's drawing thread only.
#include <atomic>
#include <cstdint>
#include <stack>
#include <utility>

#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/namespaces.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZ3dv7m5p1i3199t0 {

using YV_1_1::Mat4d;
using YV_1_1::SmartPtr;

// Matrices as points are row vectors (p' = p * M), which is OpenGL's memory layout.
class Mat4dfStack : public std::stack<Mat4d<float>> {
 public:
  void push(const Mat4d<float>& m) { std::stack<Mat4d<float>>::push(m); }
  void pop() { std::stack<Mat4d<float>>::pop(); }
};

// A * B for row vectors (A applies first), in single precision.
UZ_API Mat4d<float> multiply(const Mat4d<float>& a, const Mat4d<float>& b) noexcept;
UZ_API Mat4d<double> multiply(const Mat4d<double>& a, const Mat4d<double>& b) noexcept;
UZ_API Mat4d<float> toFloat(const Mat4d<double>& m) noexcept;
// The inverse of a matrix (the identity for a singular one).
UZ_API Mat4d<double> invert(const Mat4d<double>& m) noexcept;

class UZ_API Renderer : public YV_1_1::BaseNode {
  UZ_DECLARE_CLASS()
 public:
  Renderer(int width, int height);
  ~Renderer() override;

  // Makes m the current model-view matrix of the OpenGL calls that follow.
  void loadMatrix(const Mat4d<float>& m);
  // The renderer's own lighting of what it shades; switched off while app content draws.
  bool isStateSwitchOn() const noexcept { return stateSwitch_; }
  void setStateSwitch(bool on);
  // Overlay mode: window pixels (origin at the lower left, one unit a pixel), no depth
  // test and an identity model-view matrix; the matrices and states before are restored
  // by endOverlay.
  void beginOverlay();
  void endOverlay();
  bool inOverlay() const noexcept { return overlay_; }

 private:
  int width_, height_;
  bool stateSwitch_ = false;
  bool overlay_ = false;
};

class UZ_API Draw3dInfo {
 public:
  explicit Draw3dInfo(SmartPtr<Renderer> renderer = {}) : renderer_(std::move(renderer)) {}
  Draw3dInfo(const Draw3dInfo&) = delete;
  Draw3dInfo& operator=(const Draw3dInfo&) = delete;

  Mat4dfStack& matrixStack() noexcept { return stack_; }
  const SmartPtr<Renderer>& getRenderer() const noexcept { return renderer_; }
  // The scan points drawn in the pass.
  std::uint64_t getPointsDrawn() const noexcept { return pointsDrawn_.load(std::memory_order_relaxed); }
  void addPointsDrawn(std::uint64_t n) noexcept { pointsDrawn_.fetch_add(n, std::memory_order_relaxed); }
  void setPointsDrawn(std::uint64_t n) noexcept { pointsDrawn_.store(n, std::memory_order_relaxed); }
  // The viewer that draws the pass.
  class OglViewer* getViewer() const noexcept {
    return viewer_;
  }
  void setViewer(class OglViewer* viewer) noexcept { viewer_ = viewer; }

 private:
  Mat4dfStack stack_;
  SmartPtr<Renderer> renderer_;
  std::atomic<std::uint64_t> pointsDrawn_{0};
  class OglViewer* viewer_ = nullptr;
};

}  // namespace uZ3dv7m5p1i3199t0
