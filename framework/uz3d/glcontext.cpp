/*
 * Creates OpenGL contexts without a window or surface and gives each a framebuffer object to draw
 * into. The EGL display is opened on first use and shared by the process. Creation first asks for
 * the largest supported size, then makes a context, makes it current and builds the framebuffer.
 * The destructor undoes these steps in reverse, also for a context that was only partly set up.
 */
#include "uz3d/glcontext.h"

// Must come before the OpenGL headers: they declare functions such as glGenFramebuffers only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <mutex>
#include <thread>

namespace uZ3dv7m5p1i3199t0 {
namespace {

// The surfaceless display, initialised once and kept for the life of the process
// (terminating it while other threads still hold contexts is not safe).
EGLDisplay display() {
  // A local static is initialised once even when several threads arrive together. A failure is
  // kept as well: later calls get EGL_NO_DISPLAY without another try.
  static EGLDisplay d = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
    EGLDisplay found = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (found == EGL_NO_DISPLAY || eglInitialize(found, &major, &minor) != EGL_TRUE) return EGL_NO_DISPLAY;
    return found;
  }();
  return d;
}

// Desktop GL 3.0 in the compatibility profile: the drawing code loads fixed-function
// matrices (glLoadMatrixf, glTranslatef) and needs framebuffer objects.
EGLContext newContext(EGLDisplay d) {
  // The bound API belongs to the calling thread and starts as OpenGL ES, so it is set before each
  // context is made.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return EGL_NO_CONTEXT;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               0,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  // No config is needed because drawing goes to a framebuffer object, not to an EGL surface.
  return eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
}

int askMaxViewSize() {
  EGLDisplay d = display();
  if (d == EGL_NO_DISPLAY) return 0;
  EGLContext c = newContext(d);
  if (c == EGL_NO_CONTEXT) return 0;
  GLint size = 0;
  if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c) == EGL_TRUE) {
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // A view has to fit the renderbuffer limit and both viewport limits, so the smallest counts:
    // 16384 with a viewport limit of 8192 x 16384 gives 8192. If the context cannot be made
    // current, size stays 0.
    if (viewport[0] < size) size = viewport[0];
    if (viewport[1] < size) size = viewport[1];
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(d, c);
  eglReleaseThread();
  return size;
}

}  // namespace

int GlContext::maxViewSize() {
  static const int size = [] {
    // On a thread of its own: the caller may have a context of its own current.
    int found = 0;
    // The query ends by releasing its thread's EGL state, which on the caller's thread would drop
    // the caller's current context. The query must not call maxViewSize itself: it would wait for
    // the static that is still being initialised.
    std::thread([&found] { found = askMaxViewSize(); }).join();
    return found;
  }();
  return size;
}

std::unique_ptr<GlContext> GlContext::create(int width, int height) {
  const int limit = maxViewSize();
  // A limit of 0 refuses every size, so beyond this line the display is known to exist.
  if (width <= 0 || height <= 0 || width > limit || height > limit) return nullptr;
  EGLDisplay d = display();
  EGLContext c = newContext(d);
  if (c == EGL_NO_CONTEXT) return nullptr;
  std::unique_ptr<GlContext> context(new GlContext());
  // Stored before the context is made current, so the destructor can destroy it if a later step
  // fails.
  context->context_ = c;
  if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c) != EGL_TRUE || !context->makeFramebuffer(width, height))
    return nullptr;  // the destructor lets go of the context
  return context;
}

bool GlContext::makeFramebuffer(int width, int height) {
  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &colorBuffer_);
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  // The error check also catches storage that could not be allocated. The size is recorded only on
  // success; the names are already in the members, so the destructor frees them either way.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) return false;
  width_ = width;
  height_ = height;
  return true;
}

void GlContext::bindFramebuffer() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // The viewport is set here and not in create, so call this before drawing to cover the whole
  // framebuffer.
  glViewport(0, 0, width_, height_);
}

GlContext::~GlContext() {
  EGLDisplay d = display();
  // OpenGL deletes act on the current context, so they come before it is released. If the context
  // never became current, the names are still 0 and no OpenGL call is made.
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (colorBuffer_ != 0) glDeleteRenderbuffers(1, &colorBuffer_);
  if (depthBuffer_ != 0) glDeleteRenderbuffers(1, &depthBuffer_);
  eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != nullptr) eglDestroyContext(d, static_cast<EGLContext>(context_));
  eglReleaseThread();
}

}  // namespace uZ3dv7m5p1i3199t0
