// Rendering a 5-million-point scan into a 1920 x 1080 off-screen view through the API
// (renderToImage), against a minimal EGL program of its own that draws the same vertex
// buffer with GL_POINTS and reads the same pixels; renderToImageFile PNG against that
// render plus libpng at level 1 / SUB of the same pixels; and a pick on the rendered view.
// The scan is made in memory outside the timed loops.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "private_files/yvview3doffscreenimpl.h"
#include "uz3d/base3dviewer.h"
#include "uz3d/camera.h"
#include "uz3d/oglviewer.h"
#include "uzlib/allocmain.h"
#include "uzlib/models.h"
#include "uzlib/ptxreader.h"
#include "yvview3doffscreen.h"

namespace {

namespace uZ = uZv7m5p1i3199t0;
namespace uZ3d = uZ3dv7m5p1i3199t0;
using namespace YV_1_1;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::uint32_t kColumns = 2500, kRows = 2000;  // 5 million points

// Interleaved layout of 16 bytes: the position at offset 0, the colour at offset 12.
// Baseline::render() passes these offsets to OpenGL as plain numbers, so a change here must be
// repeated there.
struct Vertex {
  float x, y, z;
  unsigned char rgba[4];
};

// A scanner's sweep of a room: every cell a point on a sphere of radius 8..12 around it.
std::unique_ptr<std::uint8_t[]> roomRecords(std::vector<Vertex>& vertices) {
  auto records = std::make_unique<std::uint8_t[]>(std::size_t(kColumns) * kRows * uZ::ScanRecord::Bytes);
  vertices.reserve(std::size_t(kColumns) * kRows);
  for (std::uint32_t r = 0; r < kRows; ++r) {
    for (std::uint32_t c = 0; c < kColumns; ++c) {
      // The azimuth makes one full turn and stops a step short of it, so no column is doubled; the
      // elevation runs from -1.2 to just under 1.2 radians. Column 0 of row 1000 has both angles
      // 0, thus d = 10 and the point (10, 0, 0).
      const double az = 2.0 * 3.14159265 * c / kColumns, el = -1.2 + 2.4 * r / kRows;
      const double d = 10.0 + 2.0 * std::sin(az * 7.0) * std::cos(el * 5.0);
      const float x = float(d * std::cos(el) * std::cos(az)), y = float(d * std::cos(el) * std::sin(az)),
                  z = float(d * std::sin(el));
      const unsigned char red = static_cast<unsigned char>(c % 256), green = static_cast<unsigned char>(r % 256),
                          blue = 128;
      uZ::ScanRecord record({x, y, z}, {red, green, blue, 1}, YV_1_1::PackedNormal(0));
      // Records are stored row by row: row 1, column 0 is record 2500.
      std::memcpy(records.get() + (std::size_t(r) * kColumns + c) * uZ::ScanRecord::Bytes, record.data(),
                  uZ::ScanRecord::Bytes);
      // The same coordinates and colours in the same order as the records, so that both renderers
      // draw equal points.
      vertices.push_back({x, y, z, {red, green, blue, 255}});
    }
  }
  return records;
}

// The minimal program: its own context, framebuffer and vertex buffer.
class Baseline {
 public:
  // The constructor copies the vertices into an OpenGL buffer and leaves its context current on
  // the calling thread. render() relies on that, as it never makes the context current itself.
  explicit Baseline(const std::vector<Vertex>& vertices) {
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    display_ = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display_, nullptr, nullptr);
    // Must come before eglCreateContext, since EGL creates OpenGL ES contexts unless told
    // otherwise.
    eglBindAPI(EGL_OPENGL_API);
    // render() uses the matrix stack and client-side array state, which a core profile does not
    // offer.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 0,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // No config is needed because there is no EGL surface: the colour and depth formats come from
    // the renderbuffers below.
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    GLuint rb[2];
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    // Stays bound from here on; render() clears, draws and reads without binding it again.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    count_ = GLsizei(vertices.size());
    // 1920 * 1080 * 4 = 8,294,400 bytes, allocated once so that the timed loop does not pay for
    // it.
    pixels_.resize(std::size_t(kWidth) * kHeight * 4);
  }
  ~Baseline() {
    // A context that is still current is not really destroyed until it is released, so it is
    // released first. The framebuffer, renderbuffers and vertex buffer go with it.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // Returns a reference to a member that the next call overwrites.
  const std::vector<unsigned char>& render() {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half the width over the near distance is 0.0577 / 0.1 = 0.577, the tangent of 30 degrees,
    // which gives a horizontal angle of 60 degrees. Scene sets its camera to the full width,
    // 0.1154 at 0.1; change both together or the two renders no longer show the same view.
    glFrustum(-0.0577, 0.0577, -0.0325, 0.0325, 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 1, 0, 0);  // look along +y, +z up, from the scanner's place
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound to GL_ARRAY_BUFFER the pointer is an offset into it, so null means its
    // start.
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glDrawArrays(GL_POINTS, 0, count_);
    glFinish();
    // Rows follow each other without padding, 7,680 bytes each, as writePng() expects when it
    // computes row starts.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    return pixels_;
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
  GLuint fbo_ = 0, vbo_ = 0;
  GLsizei count_ = 0;
  std::vector<unsigned char> pixels_;
};

// Expects RGBA pixels as glReadPixels delivers them, bottom row first, in exactly kWidth x
// kHeight.
void writePng(const std::string& path, const std::vector<unsigned char>& rgba) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(std::size_t(kWidth) * 3);
  // PNG begins with the top row, OpenGL with the bottom one, so the rows are written backwards:
  // the first is y = 1079, at byte 8,286,720.
  for (int y = kHeight - 1; y >= 0; --y) {
    const unsigned char* src = rgba.data() + std::size_t(y) * kWidth * 4;
    // Takes three of every four bytes, because the header declares RGB without alpha.
    for (int x = 0; x < kWidth; ++x) std::memcpy(&row[std::size_t(x) * 3], src + std::size_t(x) * 4, 3);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// What the benchmarks share: the scan in a model context, a viewer with its camera, the view on
// top of it, and the vertices from which each Baseline is built.
struct Scene {
  Scene() {
    id = uZ::Models::instance()->newContext(L"bench", true, false, 0);
    context = uZ::Models::instance()->context(id);
    uZ::PtxScan scan;
    scan.columns = kColumns;
    scan.rows = kRows;
    scan.transformation = Mat4d<double>(1);
    scan.hasColor = true;
    scan.records = roomRecords(vertices);
    {
      // The inner block ends the lock as soon as the scan is added, before the viewer is created.
      uZ::AllocMain lock(true, context);
      context->root()->addChild(SmartPtr<uZ::Object>(uZ::makeScanObject(std::move(scan), L"room").get()));
    }
    viewer = uZ3d::Base3dViewer::create(uZ::BaseWindowDef::ViewerRoleStandard, true, kWidth, kHeight, context, {});
    SmartPtr<uZ3d::Camera> camera = viewer->getOglViewer()->getRoot()->getCamera();
    camera->setCamPos({0, 0, 0});
    // Looks along +y with +z up from the origin, the same view that glRotatef sets up in
    // Baseline::render().
    camera->setCamDir({0, 1, 0}, {0, 0, 1});
    camera->setWidth(0.1154f, 0.1f);
    camera->setAspectRatio(double(kWidth) / kHeight);
    SmartPtr<YVView3dOffScreen::YVView3dOffScreenImpl> impl(
        new YVView3dOffScreen::YVView3dOffScreenImpl(viewer.get(), YVView::VIEW_OFFSCREEN_3D));
    view = SmartPtr<YVView3dOffScreen>(new YVView3dOffScreen(impl));
    view->init();
    // The process id keeps two runs at the same time from sharing, and deleting, one folder.
    folder = std::filesystem::temp_directory_path() / ("yvbench-views-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  // The reverse of construction: the view was built on a bare pointer to the viewer, so it goes
  // first, and the context is removed after both.
  ~Scene() {
    view.reset();
    viewer.reset();
    std::filesystem::remove_all(folder);
    uZ::Models::instance()->rmContext(id);
  }
  int id;
  SmartPtr<uZ::ModelContext> context;
  std::vector<Vertex> vertices;
  SmartPtr<uZ3d::Base3dViewer> viewer;
  SmartPtr<YVView3dOffScreen> view;
  std::filesystem::path folder;
};

// Made on first use, outside the timed loops; main deletes it (its folder with it).
Scene* theScene = nullptr;
Scene& scene() {
  if (theScene == nullptr) theScene = new Scene();
  return *theScene;
}

void BM_ApiRenderToImage(benchmark::State& state) {
  Scene& s = scene();
  std::vector<Vec4d<unsigned char>> buffer(std::size_t(kWidth) * kHeight);
  s.view->renderToImage(false, buffer.data(), buffer.size());  // the upload, once
  for (auto _ : state) benchmark::DoNotOptimize(s.view->renderToImage(false, buffer.data(), buffer.size()));
  // Read after the loop, so it describes the last render.
  state.counters["points"] = double(s.view->getRenderStatistics().pointsDrawn);
}

void BM_BaselineRender(benchmark::State& state) {
  Scene& s = scene();
  // Context creation and the vertex upload happen here, untimed; the loop measures only clearing,
  // drawing and reading back.
  Baseline baseline(s.vertices);
  for (auto _ : state) benchmark::DoNotOptimize(baseline.render().data());
}

void BM_ApiRenderToImageFilePng(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state)
    s.view->renderToImageFile(String::fromUTF8(s.folder.string()), L"api", YVView3d::IMAGE_PNG, false);
}

void BM_BaselineRenderAndPng(benchmark::State& state) {
  Scene& s = scene();
  Baseline baseline(s.vertices);
  // Each pass truncates and rewrites the same file, which disappears with the scene's folder.
  for (auto _ : state) writePng((s.folder / "baseline.png").string(), baseline.render());
}

void BM_ApiPick(benchmark::State& state) {
  Scene& s = scene();
  std::vector<Vec4d<unsigned char>> buffer(std::size_t(kWidth) * kHeight);
  // Rendered once, untimed, so that the picks work on a drawn view. The centre pixel looks along
  // +y, where column 625 of row 1000 lies at d = 10 - 2 = 8, the point (0, 8, 0).
  s.view->renderToImage(false, buffer.data(), buffer.size());
  for (auto _ : state) benchmark::DoNotOptimize(s.view->pickScanPoint(POINT{kWidth / 2, kHeight / 2}));
}

}  // namespace

// Fixed iteration counts keep the library from repeating these long passes until its own minimum
// time is reached.
BENCHMARK(BM_ApiRenderToImage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BaselineRender)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApiRenderToImageFilePng)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BaselineRenderAndPng)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApiPick)->Unit(benchmark::kMillisecond)->Iterations(50);
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Still null, and then harmless to delete, if a filter left no benchmark to run.
  delete theScene;
  return 0;
}
