/*
 * Draws a model's scans and other scene content with OpenGL on one drawing thread, and keeps from
 * each pass what picking needs. runOnDrawingThread and update hand work to that thread. drawFrame
 * then takes the scene lock, lets syncScene mirror the model under the model lock, publishes the
 * pass's matrices and walks the node tree, where scan nodes call back into drawScan. Matrices act
 * on row vectors: multiply(a, b) applies a first, and translation sits in elements 12 to 14. pass_
 * and picks_ are shared with other threads under passLock_, which is held only for short copies
 * and changes.
 */
#include "uz3d/oglviewer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "uz3d/glcontext.h"
#include "uzlib/allocmain.h"
#include "uzlib/clipping.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/functor.h"
#include "uzlib/mainloopthread.h"
#include "uzlib/pointset.h"
#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {
namespace {

constexpr double kNear = 0.1;
constexpr double kFar = 10000.0;
constexpr double kFocusDistance = 10.0;  // where a parallel view is as wide as the perspective one

Mat4d<double> translation(const Vec3d<double>& t) {
  Mat4d<double> m(1);
  m[12] = t.x;
  m[13] = t.y;
  m[14] = t.z;
  return m;
}

// One vertex of a scan's buffer: its position in the scan's coordinates and its colour.
struct Vertex {
  float x, y, z;
  unsigned char rgba[4];
};
// Twelve bytes of position and four of colour, without padding: drawScan gives OpenGL this size as
// the stride and 12 as the offset of the colour.
static_assert(sizeof(Vertex) == 16);

}  // namespace

// The vertex buffers and pick indexes of the loaded scans, keyed by their point data.
class ScanBuffers {
 public:
  // Destroying a Buffer does not free its vbo; retain and the destructor of ScanBuffers delete the
  // OpenGL object explicitly.
  struct Buffer {
    SmartPtr<uZ::PointData> data;  // keeps the key valid
    GLuint vbo = 0;
    GLsizei count = 0;
    std::shared_ptr<const std::vector<ScanPickIndex::Entry>> pick;
  };

  // The context must be current on the calling thread here, which is why teardown resets the
  // buffers before the context.
  ~ScanBuffers() {
    for (auto& [key, b] : buffers_) glDeleteBuffers(1, &b.vbo);
  }
  // The buffer of a loaded scan, uploaded on first use; null when its points cannot be
  // read now (not loaded, or the point lock is taken by a load).
  const Buffer* get(const SmartPtr<uZ::PointData>& data);
  // Drops every buffer not in `keep`.
  void retain(const std::set<const uZ::PointData*>& keep);

 private:
  static bool upload(uZ::PointData& data, Buffer& b);
  std::map<const uZ::PointData*, Buffer> buffers_;
};

// The returned pointer stays valid until retain drops the entry, since a std::map does not move
// its nodes when others are added. A failed upload stores nothing, so a later call starts afresh.
const ScanBuffers::Buffer* ScanBuffers::get(const SmartPtr<uZ::PointData>& data) {
  if (!data || !data->isLoaded()) return nullptr;
  auto it = buffers_.find(data.get());
  if (it != buffers_.end()) return &it->second;
  Buffer b;
  b.data = data;
  if (!upload(*data, b)) return nullptr;
  return &buffers_.emplace(data.get(), std::move(b)).first->second;
}

// Reads the points under a shared point lock and fills the OpenGL buffer after that lock is
// released. The vbo is generated after the last failure return, so a false result leaves nothing
// to delete. A scan whose points are all skipped gives true with a count of 0, which drawScan
// passes over.
bool ScanBuffers::upload(uZ::PointData& data, Buffer& b) {
  std::vector<Vertex> vertices;
  auto entries = std::make_shared<std::vector<ScanPickIndex::Entry>>();
  try {
    uZ::PtDataAccessLock lock(&data, uZ::PointData::SharedLock, 1);
    // Asked again under the lock, because the points may have been unloaded since get looked.
    if (!data.isLoaded()) return false;
    const std::uint64_t n = data.getNumPoints();
    vertices.reserve(std::size_t(n));
    entries->reserve(std::size_t(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      const uZ::ScanRecord r = data.at(i);
      const YV_1_1::Vec3d<float> p = r.getPosition();
      if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) continue;  // no return
      Vertex v{p.x, p.y, p.z, {0, 0, 0, 255}};
      if (r.hasColor()) {
        v.rgba[0] = r.red();
        v.rgba[1] = r.green();
        v.rgba[2] = r.blue();
      } else {
        v.rgba[0] = v.rgba[1] = v.rgba[2] = r.greyValue();
      }
      vertices.push_back(v);
      entries->push_back({ScanPickIndex::cellOf(p.x, p.y, p.z), p.x, p.y, p.z});
    }
  } catch (const std::exception&) {
    return false;  // refused lock or no memory: tried again in the next pass
  }
  // Picking finds a cell by binary search, so the entries must be in cell order. The vertices keep
  // the scan's order, so the two arrays no longer match index by index.
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& c) { return a.cell < c.cell; });
  glGenBuffers(1, &b.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  b.count = GLsizei(vertices.size());
  b.pick = std::move(entries);
  return true;
}

void ScanBuffers::retain(const std::set<const uZ::PointData*>& keep) {
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    // Loading is asked again because the model lock under which syncScene built the set has been
    // released by now. A pick index still shared by a caller outlives the erased entry.
    if (keep.count(it->first) != 0 && it->second.data->isLoaded()) {
      ++it;
      continue;
    }
    glDeleteBuffers(1, &it->second.vbo);
    it = buffers_.erase(it);
  }
}

// What a pass knows of one scan, read under the model lock.
struct OglViewer::ScanState {
  SmartPtr<uZ::PointData> data;
  Mat4d<double> toGlobal{1};
};

// Packs three 21-bit cell numbers into one key, x highest. The shift by 2^20 makes negative cells
// positive: 0.25 gives 2 + 1048576 = 1048578, and -0.05 gives -1 + 1048576 = 1048575. Coordinates
// beyond about 104857 metres either way are clamped into the outermost cell, so distant points may
// share a key but never spill into another axis's bits.
std::uint64_t ScanPickIndex::cellOf(double x, double y, double z) noexcept {
  auto part = [](double v) {
    const double c = std::floor(v / CellSize) + double(1 << 20);
    return std::uint64_t(std::clamp(c, 0.0, double((1 << 21) - 1)));
  };
  return (part(x) << 42) | (part(y) << 21) | part(z);
}

UZ_IMPLEMENT_CLASS(OglViewerPointLoadContext, L"OglViewerPointLoadContext", YV_1_1::BaseNode,
                   uZv7m5p1i3199t0::frameworkModule())

OglViewerPointLoadContext::OglViewerPointLoadContext() = default;
OglViewerPointLoadContext::~OglViewerPointLoadContext() = default;

DataBaseSet OglViewerPointLoadContext::getRelevantDataBases() const {
  std::lock_guard<std::mutex> l(lock_);
  return databases_;
}

void OglViewerPointLoadContext::setRelevantDataBases(const DataBaseSet& databases) {
  // Declared before the lock guard so that it is destroyed after it: the references to the old
  // databases are released with the lock already free.
  DataBaseSet old;
  std::lock_guard<std::mutex> l(lock_);
  old = std::exchange(databases_, databases);
}

UZ_IMPLEMENT_CLASS(OglViewer, L"OglViewer", YV_1_1::BaseNode, uZv7m5p1i3199t0::frameworkModule())

OglViewer::OglViewer(int width, int height, SmartPtr<uZ::ModelContext> context, SmartPtr<uZ::Object> object)
    : width_(width),
      height_(height),
      context_(std::move(context)),
      object_(std::move(object)),
      root_(new _3Root()),
      external_(new _3Object()),
      loadContext_(new OglViewerPointLoadContext()) {
  root_->setViewer(this);
  root_->addChild(SmartPtr<uZ::Object>(external_.get()));
  if (context_) {
    if (SmartPtr<uZ::ScanDataRepository> repository = context_->getScanDataRepository())
      if (SmartPtr<uZ::ScanPointOctDataBase> db = repository->getSpatialDB()) loadContext_->setRelevantDataBases({db});
  }
  SmartPtr<uZ::MainLoopThread> thread(new uZ::MainLoopThread());
  if (!thread->start()) return;
  thread_ = SmartPtr<YV_1_1::BaseNode>(new uZ::DelayedAppInterfaceOperations(thread));
  valid_ = true;  // for the hand-off below
  // The context is created in the same work item that draws the first frame, so both happen on the
  // thread that will use it. An exception, such as the one for a missing context, comes back as
  // false and leaves the viewer invalid.
  valid_ = runOnDrawingThread([this] {
    gl_ = GlContext::create(width_, height_);
    if (!gl_) throw std::runtime_error("no OpenGL context");
    scans_ = std::make_unique<ScanBuffers>();
    drawFrame();
  });
  if (root_->getCamera()) root_->getCamera()->setAspectRatio(double(width_) / double(height_));
}

// The order matters: the scene loses its pointer back to the viewer, the OpenGL objects are freed
// on the thread that holds the context, and only then is that thread stopped.
OglViewer::~OglViewer() {
  root_->setViewer(nullptr);
  if (thread_) {
    runOnDrawingThread([this] { teardown(); });
    static_cast<uZ::DelayedAppInterfaceOperations*>(thread_.get())->uiThread()->stop();
  }
}

// Buffers are deleted while the context still exists. A drawFrame or drawScan after this finds
// null pointers and returns.
void OglViewer::teardown() {
  std::lock_guard<std::recursive_mutex> scene(sceneLock_);
  scans_.reset();
  gl_.reset();
}

bool OglViewer::runOnDrawingThread(const std::function<void()>& work) {
  if (!valid_ || !thread_) return false;
  auto* queue = static_cast<uZ::DelayedAppInterfaceOperations*>(thread_.get());
  // Work already on the drawing thread runs in place, since queueing it and waiting would make the
  // thread wait for itself. This lets a work item call renderToImage, which comes through here
  // again.
  if (queue->isUiThread()) {
    try {
      work();
      return true;
    } catch (...) {
      return false;
    }
  }
  // The drawing thread takes model locks; a caller holding one must not block it.
  uZ::SyncAll sync(true, context_);
  SmartPtr<uZ::GenericFunctor> item(uZ::FunctionPtrFunctor::create(work));
  return queue->delayOperation(item, true, context_);
}

const Draw3dInfo* OglViewer::getDraw3dInfo() const {
  return drawnOnce_.load(std::memory_order_acquire) ? &lastInfo_ : nullptr;
}

void OglViewer::update(bool) {
  // The exchange lets only the first caller queue a redraw; later callers return until that redraw
  // starts.
  if (!valid_ || redrawQueued_.exchange(true)) return;
  SmartPtr<uZ::GenericFunctor> item(uZ::FunctionPtrFunctor::create([this] {
    // Cleared before drawing, not after, so that a change made while the frame is being drawn
    // queues another one instead of being lost.
    redrawQueued_.store(false);
    drawFrame();
  }));
  // Not waited for; the thread drops it unrun when the viewer goes first.
  static_cast<uZ::DelayedAppInterfaceOperations*>(thread_.get())->delayOperation(item, false, context_);
}

SmartPtr<Image> OglViewer::renderToImage(bool, bool, bool) {
  SmartPtr<Image> image;
  runOnDrawingThread([&] {
    drawFrame();
    SmartPtr<Image> read(new Image(std::uint32_t(width_), std::uint32_t(height_)));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, read->getImageData());
    // OpenGL's rows run from the bottom; the image's from the top.
    const std::size_t rowBytes = std::size_t(width_) * 4;
    std::vector<unsigned char> swap(rowBytes);
    auto* bytes = reinterpret_cast<unsigned char*>(read->getImageData());
    // Swaps rows pairwise from the outside in. With a height of 5, rows 0 and 4 and then 1 and 3
    // change places, and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
      unsigned char* a = bytes + std::size_t(y) * rowBytes;
      unsigned char* b = bytes + std::size_t(height_ - 1 - y) * rowBytes;
      std::memcpy(swap.data(), a, rowBytes);
      std::memcpy(a, b, rowBytes);
      std::memcpy(b, swap.data(), rowBytes);
    }
    // Set last, so that an exception on the way leaves the result null rather than half filled.
    image = std::move(read);
  });
  return image;
}

void OglViewer::drawFrame() {
  std::lock_guard<std::recursive_mutex> scene(sceneLock_);
  if (!gl_) return;
  // Must come before the matrices are gathered and the nodes are drawn: it sets the model root,
  // updates the mirrors and empties the picks of the previous pass.
  syncScene();
  gl_->bindFramebuffer();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glPointSize(1.0f);

  SmartPtr<Camera> camera = root_->getCamera();
  Draw3dInfo info(SmartPtr<Renderer>(new Renderer(width_, height_)));
  info.setViewer(this);
  PassMatrices pass;
  pass.width = width_;
  pass.height = height_;
  pass.offset = root_->getOriginOffset();
  // The origin offset is subtracted before the camera's view is applied, so the view works on
  // coordinates relative to that offset.
  pass.view = multiply(translation({-pass.offset.x, -pass.offset.y, -pass.offset.z}), camera->viewMatrix());
  loadProjection(*camera, root_->getCameraMode());
  // Read back from OpenGL so that readDepthPoint inverts the very projection used for drawing.
  // OpenGL's column-major layout for column vectors has the same element order as this row-vector
  // layout, so no transpose is needed.
  glGetDoublev(GL_PROJECTION_MATRIX, pass.projection.m);
  if (uZ::RootObject* model = root_->getModelRoot()) {
    uZ::AllocMain lock(true, context_);
    pass.root = model->getTransformation();
  }
  // Published before the nodes are drawn, because drawScan takes its matrices from pass_.
  pass.drawn = true;
  {
    std::lock_guard<std::mutex> l(passLock_);
    pass_ = pass;
  }
  info.getRenderer()->loadMatrix(toFloat(pass.view));
  // The base of the stack is the pass's view: what app content is drawn relative to.
  info.matrixStack().push(toFloat(pass.view));
  drawNode(*root_, info);
  glFinish();
  lastInfo_.setPointsDrawn(info.getPointsDrawn());
  // Pairs with the acquire in getDraw3dInfo: a thread that first sees the flag set also sees the
  // point count stored before it.
  drawnOnce_.store(true, std::memory_order_release);
}

void OglViewer::loadProjection(const Camera& camera, int mode) {
  const double aspect = camera.getAspectRatio() > 0.0 ? camera.getAspectRatio() : double(width_) / height_;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (mode == _3Root::Parallel) {
    const double w = camera.getWidth(float(kFocusDistance)) / 2.0, h = w / aspect;
    glOrtho(-w, w, -h, h, -kFar, kFar);
  } else {
    const double w = kNear * std::tan(camera.getFieldOfView() * 3.14159265358979323846 / 360.0), h = w / aspect;
    glFrustum(-w, w, -h, h, kNear, kFar);
  }
  glMatrixMode(GL_MODELVIEW);
}

// Depth first: a node's draw3d runs before its children and its draw3dDone after them, so what the
// first sets up can hold for the whole subtree. Children that are not _3Object are skipped.
void OglViewer::drawNode(_3Object& node, Draw3dInfo& info) {
  node.draw3d(info);
  // A copy: app code that draws may change the scene (the lock is re-entrant).
  std::vector<SmartPtr<uZ::Object>> children;
  for (std::size_t i = 0; i < node.getNumChildren(); ++i) children.emplace_back(node.getChild(i));
  for (const auto& child : children) {
    if (child && child->getClassType()->isDerivedFrom(_3Object::Class()))
      drawNode(static_cast<_3Object&>(*child), info);
  }
  node.draw3dDone(info);
}

// Draws one scan's buffer with its own matrix, then puts back the matrix on top of the stack for
// whatever is drawn next. It returns without drawing when the node has no scan state or its points
// cannot be read now; such a scan leaves no pick index either.
void OglViewer::drawScan(const _3Object& node, Draw3dInfo& info) {
  auto state = scanStates_.find(&node);
  if (state == scanStates_.end() || !scans_) return;
  const ScanBuffers::Buffer* buffer = scans_->get(state->second->data);
  if (buffer == nullptr || buffer->count == 0) return;
  PassMatrices pass;
  {
    std::lock_guard<std::mutex> l(passLock_);
    pass = pass_;
  }
  // In double precision up to the view, so that large coordinates keep their detail.
  const Mat4d<double> m = multiply(multiply(state->second->toGlobal, pass.root), pass.view);
  info.getRenderer()->loadMatrix(toFloat(m));
  glBindBuffer(GL_ARRAY_BUFFER, buffer->vbo);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // With a buffer bound, the pointer arguments are byte offsets into it, so null means the start
  // of the first vertex.
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
  glDrawArrays(GL_POINTS, 0, buffer->count);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  info.addPointsDrawn(std::uint64_t(buffer->count));
  info.getRenderer()->loadMatrix(info.matrixStack().top());
  std::lock_guard<std::mutex> l(passLock_);
  // Only the index's shared pointer is copied, so picking can go on using it after the buffer has
  // been dropped.
  picks_.push_back({state->second->toGlobal, buffer->pick});
}

// Brings the mirrors and scan states in line with the model in one hold of the model lock.
// Mirroring comes before the removal, so a surviving object has already moved out of a parent that
// is about to go. Without a context the loaded set stays empty and retain drops every buffer.
void OglViewer::syncScene() {
  std::set<const uZ::Object*> seen;
  std::set<const uZ::PointData*> loaded;
  {
    std::lock_guard<std::mutex> l(passLock_);
    picks_.clear();
  }
  if (context_) {
    uZ::AllocMain lock(true, context_);
    SmartPtr<uZ::RootObject> model = context_->root();
    root_->setModelRoot(model);
    SmartPtr<uZ::Object> top = object_ ? object_ : SmartPtr<uZ::Object>(model.get());
    if (top) mirror(*top, *root_, seen);
    // Mirrors of objects that left the model go, with what was read of their scans.
    std::vector<SmartPtr<_3Object>> gone;
    root_->forEachMirror([&](const uZ::Object* o, const SmartPtr<_3Object>& m) {
      if (seen.count(o) == 0) gone.push_back(m);
    });
    for (const auto& m : gone) {
      m->remove(nullptr);
      scanStates_.erase(m.get());
      root_->forgetMirror(m->getSourceObject().get());
    }
    for (const auto& [node, state] : scanStates_)
      if (state->data && state->data->isLoaded()) loaded.insert(state->data.get());
  }
  if (scans_) scans_->retain(loaded);
}

// Finds or creates the mirror of one object, hangs it under the given parent and does the same for
// the children. The caller holds the model lock. Adding to seen is what saves a mirror from
// removal at the end of syncScene.
void OglViewer::mirror(uZ::Object& model, _3Object& parent, std::set<const uZ::Object*>& seen) {
  seen.insert(&model);
  SmartPtr<_3Object> node = root_->findMirror(&model);
  if (!node) {
    if (model.getClassType()->isDerivedFrom(uZ::PtSetObject::Class()))
      node = SmartPtr<_3Object>(new _3ScanNode());
    else if (model.getClassType()->isDerivedFrom(uZ::ClippingBox::Class()))
      node = SmartPtr<_3Object>(new _3ClippingBox());
    else
      node = SmartPtr<_3Object>(new _3Object());
    node->setSourceObject(SmartPtr<uZ::Object>(&model));
    root_->addMirror(&model, node);
  }
  if (node->getParent() != &parent) {
    node->remove(nullptr);
    // The external folder stays the last child of the root: app content draws last.
    parent.addChild(SmartPtr<uZ::Object>(node.get()));
    if (&parent == root_.get()) {
      // external_ keeps the folder alive between the removal and the new insertion.
      root_->rmChild(external_.get());
      root_->addChild(SmartPtr<uZ::Object>(external_.get()));
    }
  }
  if (model.getClassType()->isDerivedFrom(uZ::PtSetObject::Class())) {
    // Refreshed in every pass, so a moved scan or exchanged point data shows in the next frame. An
    // object without a point set gets null data, for which no buffer is found.
    auto& state = scanStates_[node.get()];
    if (!state) state = std::make_unique<ScanState>();
    SmartPtr<uZ::PointSet> set = static_cast<uZ::PtSetObject&>(model).getPointSet();
    state->data = set ? set->getDataObject() : SmartPtr<uZ::PointData>();
    state->toGlobal = set ? set->getTransformation() : Mat4d<double>(1);
  }
  for (std::size_t i = 0; i < model.getNumChildren(); ++i)
    if (uZ::Object* child = model.getChild(i)) mirror(*child, *node, seen);
}

// Picks a depth sample in a square around the position and runs it back through the pass's
// matrices. The square's corners count too: with a radius of 2 they lie at a squared distance of
// 8. *global is left untouched when the result is false.
bool OglViewer::readDepthPoint(POINT point, int radius, Vec3d<double>* global) {
  PassMatrices pass;
  {
    std::lock_guard<std::mutex> l(passLock_);
    pass = pass_;
  }
  if (!gl_ || !pass.drawn) return false;
  const int cx = point.x, cy = height_ - 1 - point.y;  // OpenGL's rows from the bottom
  const int x0 = std::max(0, cx - radius), x1 = std::min(width_ - 1, cx + radius);
  const int y0 = std::max(0, cy - radius), y1 = std::min(height_ - 1, cy + radius);
  // A position far enough outside leaves an empty range: x = -5 with radius 2 gives x0 = 0 and x1
  // = -3.
  if (x0 > x1 || y0 > y1) return false;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<float> depth(std::size_t(w) * h, 1.0f);
  gl_->bindFramebuffer();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x0, y0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  // The nearest sample to the position that hit something; the closer to the eye on a tie.
  int best = -1, bestDistance = 0;
  for (int i = 0; i < w * h; ++i) {
    // 1.0 is the cleared depth, so such a sample hit nothing.
    if (!(depth[i] < 1.0f)) continue;
    const int dx = x0 + i % w - cx, dy = y0 + i / w - cy, d = dx * dx + dy * dy;
    if (best < 0 || d < bestDistance || (d == bestDistance && depth[i] < depth[best])) {
      best = i;
      bestDistance = d;
    }
  }
  if (best < 0) return false;
  const int column = x0 + best % w, row = y0 + best / w;  // the sample's pixel
  const double wx = column + 0.5, wy = row + 0.5;
  const Mat4d<double> toEye = invert(pass.projection);
  // Pixel centres and the depth range 0 to 1 are mapped to -1 to 1. In a view 800 wide, column 400
  // gives 2 * 400.5 / 800 - 1 = 0.00125.
  const double ndc[4] = {2.0 * wx / width_ - 1.0, 2.0 * wy / height_ - 1.0, 2.0 * depth[best] - 1.0, 1.0};
  double eye[4] = {0, 0, 0, 0};
  for (unsigned c = 0; c < 4; ++c)
    for (unsigned k = 0; k < 4; ++k) eye[c] += ndc[k] * toEye(k, c);
  // Drawing applies the root and then the view, so the inverses go in the opposite order. The
  // result is in the coordinates that a scan's toGlobal leads to.
  const Mat4d<double> back = multiply(invert(pass.view), invert(pass.root));
  double g[4] = {0, 0, 0, 0};
  // Dividing by eye[3] undoes the perspective before the point leaves eye space.
  for (unsigned c = 0; c < 4; ++c)
    for (unsigned k = 0; k < 4; ++k) g[c] += eye[k] / eye[3] * back(k, c);
  *global = {g[0] / g[3], g[1] / g[3], g[2] / g[3]};
  return true;
}

// Returns a copy, so callers search without holding the lock while the next pass refills picks_;
// the entries themselves are shared.
std::vector<ScanPickIndex> OglViewer::pickIndexes() const {
  std::lock_guard<std::mutex> l(passLock_);
  return picks_;
}

}  // namespace uZ3dv7m5p1i3199t0
