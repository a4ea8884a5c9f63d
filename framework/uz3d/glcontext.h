#pragma once
// The one place that talks to EGL: an OpenGL context of its own (desktop GL, compatibility
// profile, on Mesa's surfaceless platform) with one framebuffer object of the view's size.
// A context is current on one thread at a time, so its owner makes, uses and destroys it on
// one thread (the viewer's drawing thread).
#include <memory>

#include "platform/export.h"

namespace uZ3dv7m5p1i3199t0 {

class UZ_API GlContext {
 public:
  // A new context, current on the calling thread, with a framebuffer of width x height
  // pixels (RGBA 8-bit colour, 24-bit depth) bound; null when EGL or OpenGL refuse, or the
  // size is not within 1..maxViewSize().
  static std::unique_ptr<GlContext> create(int width, int height);
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;
  // On the thread that made it: frees the framebuffer, releases and destroys the context.
  ~GlContext();

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  // Binds the framebuffer as the target of drawing and reading.
  void bindFramebuffer() const;

  // The largest side of a framebuffer the renderer accepts (its renderbuffer limit), asked
  // once per process on a thread of its own; 0 when no context can be made.
  static int maxViewSize();

 private:
  GlContext() = default;
  bool makeFramebuffer(int width, int height);

  void* context_ = nullptr;  // EGLContext
  unsigned framebuffer_ = 0;
  unsigned colorBuffer_ = 0;
  unsigned depthBuffer_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace uZ3dv7m5p1i3199t0
