// An app that draws in the host's 3D views. In every 3D view the host opens it marks each
// scan's scanner position with a small cube (a renderable) and puts a badge into the view's
// lower left corner (an overlay). It also opens views of its own, driven through the
// functions it exports (the tests call them): there it draws a square marker in the
// workspace's coordinates (a renderable), a small frame placed by its own transformation (a
// scene node) and a square in window pixels (an overlay), follows the view's mouse, wheel
// and key input (consuming it when told to) and the workspace's selection events. Each of
// those drawables records the model-view matrix OpenGL has while it draws.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "yvapp.h"
#include "yvapphost.h"
#include "yvapphosteventlistener.h"
#include "yvbase/module.h"
#include "yvobject.h"
#include "yvoverlay3d.h"
#include "yvrenderable3d.h"
#include "yvscan.h"
#include "yvscenenode3d.h"
#include "yvview3doffscreen.h"
#include "yvvieweventlistener.h"
#include "yvworkspace.h"
#include "yvworkspaceeventlistener.h"

using namespace YV_1_1;

#define SKETCHER_API extern "C" __attribute__((visibility("default")))

namespace {

using Matrix = std::array<float, 16>;

// What one drawable saw in its last draw() call.
struct Seen {
  std::mutex lock;
  Matrix modelView{};
  int draws = 0;
  void record() {
    Matrix m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    std::lock_guard<std::mutex> l(lock);
    modelView = m;
    ++draws;
  }
};

// A square of side 2 * half in the x-z plane at a point, in one colour.
class Marker : public YVRenderable3D {
 public:
  Marker(Vec3d<double> at, double half) : at_(at), half_(half) {}
  void draw() override {
    seen.record();
    glColor3ub(255, 0, 255);
    glBegin(GL_QUADS);
    glVertex3d(at_.x - half_, at_.y, at_.z - half_);
    glVertex3d(at_.x + half_, at_.y, at_.z - half_);
    glVertex3d(at_.x + half_, at_.y, at_.z + half_);
    glVertex3d(at_.x - half_, at_.y, at_.z + half_);
    glEnd();
  }
  Seen seen;

 private:
  ~Marker() override = default;
  Vec3d<double> at_;
  double half_;
};

// A small square around the node's own origin in its x-z plane.
class Frame : public YVSceneNode3D {
 public:
  void draw() override {
    seen.record();
    glColor3ub(255, 128, 0);
    glBegin(GL_QUADS);
    glVertex3d(-0.2, 0, -0.2);
    glVertex3d(0.2, 0, -0.2);
    glVertex3d(0.2, 0, 0.2);
    glVertex3d(-0.2, 0, 0.2);
    glEnd();
  }
  Seen seen;

 private:
  ~Frame() override = default;
};

// A square of `side` pixels whose lower left corner is the overlay's position.
class Badge : public YVOverlay3D {
 public:
  explicit Badge(int side) : side_(side) {}
  void draw() override {
    seen.record();
    glColor3ub(0, 255, 255);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(side_, 0);
    glVertex2i(side_, side_);
    glVertex2i(0, side_);
    glEnd();
  }
  Seen seen;

 private:
  ~Badge() override = default;
  int side_;
};

// A cube of side 2 * half around each of the points (the scanners' positions).
class ScannerMarks : public YVRenderable3D {
 public:
  ScannerMarks(std::vector<Vec3d<double>> at, double half) : at_(std::move(at)), half_(half) {}
  void draw() override {
    glColor3ub(255, 0, 255);
    glBegin(GL_QUADS);
    for (const Vec3d<double>& c : at_)
      for (int axis = 0; axis < 3; ++axis)
        for (double side : {-half_, half_}) face(c, axis, side);
    glEnd();
  }

 private:
  ~ScannerMarks() override = default;
  // The face of the cube at c whose normal is along `axis`, at offset `side`.
  void face(const Vec3d<double>& c, int axis, double side) const {
    static constexpr int corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
      double p[3];
      p[axis] = side;
      p[(axis + 1) % 3] = k[0] * half_;
      p[(axis + 2) % 3] = k[1] * half_;
      glVertex3d(c.x + p[0], c.y + p[1], c.z + p[2]);
    }
  }
  std::vector<Vec3d<double>> at_;
  double half_;
};

// What the app drew into one of the host's views.
struct HostDrawing {
  SmartPtr<YVView3d> view;
  SmartPtr<ScannerMarks> marks;
  SmartPtr<Badge> badge;
};

struct State {
  Module module;
  SmartPtr<YVAppHost> host;
  SmartPtr<YVEventListener> hostListener, viewListener, workspaceListener;
  SmartPtr<YVView3d> view;
  SmartPtr<Marker> marker;
  SmartPtr<Frame> frame;
  SmartPtr<Badge> badge;
  std::atomic<bool> consume{false};
  std::array<std::atomic<int>, 11> input{};  // by handler: 8 mouse kinds, wheel, key down, key up
  std::atomic<int> lastWheel{0};
  std::atomic<int> selections{0};
  bool keepDrawablesAtShutdown = false;
  // The host's views the app draws in. A view the app opens itself is told to the app as
  // opened too: ownViews tells them apart, and openLock with openingThread keeps a view
  // that is being opened from being taken for the host's.
  std::mutex hostLock;
  std::vector<HostDrawing> hostViews;
  std::mutex openLock;
  std::atomic<std::thread::id> openingThread{};
  std::vector<SmartPtr<YVView>> ownViews;
};

State& state() {
  static State s;
  return s;
}

class ViewListener : public YVViewEventListener {
  void count(int i, const SmartPtr<YVEvent>& e) {
    ++state().input[i];
    if (state().consume) e->setConsumed();
  }
  void onLButtonDown(const SmartPtr<YVMouseEvent>& e) override { count(0, e); }
  void onLButtonUp(const SmartPtr<YVMouseEvent>& e) override { count(1, e); }
  void onLButtonDblClk(const SmartPtr<YVMouseEvent>& e) override { count(2, e); }
  void onRButtonDown(const SmartPtr<YVMouseEvent>& e) override { count(3, e); }
  void onRButtonUp(const SmartPtr<YVMouseEvent>& e) override { count(4, e); }
  void onMButtonDown(const SmartPtr<YVMouseEvent>& e) override { count(5, e); }
  void onMButtonUp(const SmartPtr<YVMouseEvent>& e) override { count(6, e); }
  void onMouseMove(const SmartPtr<YVMouseEvent>& e) override { count(7, e); }
  void onMouseWheel(const SmartPtr<YVMouseWheelEvent>& e) override {
    state().lastWheel = e->getDelta();
    count(8, e);
  }
  void onKeyDown(const SmartPtr<YVKeyEvent>& e) override { count(9, e); }
  void onKeyUp(const SmartPtr<YVKeyEvent>& e) override { count(10, e); }
};

class WorkspaceListener : public YVWorkspaceEventListener {
  void onObjectSelectionChanged(const SmartPtr<YVWorkspaceEvent>&) override { ++state().selections; }
  void onPointSelectionChanged(const SmartPtr<YVWorkspaceEvent>&) override { ++state().selections; }
};

bool isOwnView(const SmartPtr<YVView>& view) {
  State& s = state();
  if (s.openingThread.load() == std::this_thread::get_id()) return true;  // told while opening it
  std::lock_guard<std::mutex> l(s.openLock);
  return std::find(s.ownViews.begin(), s.ownViews.end(), view) != s.ownViews.end();
}

// The scanners' positions: the translation of each scan's registration.
std::vector<Vec3d<double>> scannerPositions() {
  std::vector<Vec3d<double>> at;
  SmartPtr<YVWorkspace> workspace = state().host ? state().host->getWorkspace() : SmartPtr<YVWorkspace>();
  for (int i = 0; workspace && i < workspace->getNumScans(); ++i)
    if (SmartPtr<YVScan> scan = workspace->getScan(i)) {
      const Mat4d<double> m = scan->getTrafoToGlobal();
      at.push_back({m[12], m[13], m[14]});
    }
  return at;
}

constexpr double kScannerMarkHalf = 0.2;
constexpr int kHostBadgeAt = 8, kHostBadgeSide = 24;

void drawInHostView(const SmartPtr<YVView>& view) {
  if (!view || !view->getClassType()->isDerivedFrom(YVView3d::Class()) || isOwnView(view)) return;
  HostDrawing d;
  d.view = SmartPtr<YVView3d>(static_cast<YVView3d*>(view.get()));
  d.marks = SmartPtr<ScannerMarks>(new ScannerMarks(scannerPositions(), kScannerMarkHalf));
  d.badge = SmartPtr<Badge>(new Badge(kHostBadgeSide));
  d.badge->setPosition({kHostBadgeAt, kHostBadgeAt});
  d.view->addRenderable(SmartPtr<YVRenderable3D>(d.marks.get()));
  d.view->addRenderable(SmartPtr<YVRenderable3D>(d.badge.get()));
  std::lock_guard<std::mutex> l(state().hostLock);
  state().hostViews.push_back(std::move(d));
}

// The host closed the view: its scene let go of the drawables already.
void forgetHostView(const SmartPtr<YVView>& view) {
  std::vector<HostDrawing> gone;
  {
    std::lock_guard<std::mutex> l(state().hostLock);
    auto& views = state().hostViews;
    for (auto it = views.begin(); it != views.end();) {
      if (it->view.get() == view.get()) {
        gone.push_back(std::move(*it));
        it = views.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void removeHostDrawings() {
  std::vector<HostDrawing> all;
  {
    std::lock_guard<std::mutex> l(state().hostLock);
    all.swap(state().hostViews);
  }
  for (HostDrawing& d : all) {
    d.view->removeRenderable(SmartPtr<YVRenderable3D>(d.marks.get()));
    d.view->removeRenderable(SmartPtr<YVRenderable3D>(d.badge.get()));
  }
}

// Draws in the host's views; follows the workspace's selection once it is open.
class HostListener : public YVAppHostEventListener {
  void onViewOpened(const SmartPtr<YVViewEvent>& e) override { drawInHostView(e->getView()); }
  void onViewClosed(const SmartPtr<YVViewEvent>& e) override { forgetHostView(e->getView()); }
  void onWorkspaceOpened(const SmartPtr<YVWorkspaceEvent>& e) override {
    if (SmartPtr<YVWorkspace> w = e->getWorkspace()) w->addEventListener(state().workspaceListener);
  }
};

void removeDrawables() {
  State& s = state();
  if (s.view) {
    s.view->removeRenderable(SmartPtr<YVRenderable3D>(s.marker.get()));
    s.view->removeRenderable(SmartPtr<YVRenderable3D>(s.frame.get()));
    s.view->removeRenderable(SmartPtr<YVRenderable3D>(s.badge.get()));
  }
  s.marker.reset();
  s.frame.reset();
  s.badge.reset();
}

Seen* seenOf(int which) {
  State& s = state();
  if (which == 0 && s.marker) return &s.marker->seen;
  if (which == 1 && s.frame) return &s.frame->seen;
  if (which == 2 && s.badge) return &s.badge->seen;
  return nullptr;
}

}  // namespace

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE instance) {
  State& s = state();
  if (!host || !s.module.internalInit(instance)) return 1;
  s.host = host;
  s.hostListener = SmartPtr<YVEventListener>(new HostListener);
  s.viewListener = SmartPtr<YVEventListener>(new ViewListener);
  s.workspaceListener = SmartPtr<YVEventListener>(new WorkspaceListener);
  host->addEventListener(s.hostListener);
  if (SmartPtr<YVWorkspace> w = host->getWorkspace()) w->addEventListener(s.workspaceListener);
  YVArray<SmartPtr<YVView>> open;  // views the host has open already
  host->getViewers(open);
  for (std::size_t i = 0; i < open.size(); ++i) drawInHostView(open[i]);
  return 0;
}

// The drawables leave the view here, in the shutdown: they are released before it returns.
YV_APP_EXPORT void yvAppShutdown() {
  State& s = state();
  if (s.keepDrawablesAtShutdown) {
    // Leaves them to the view (an app that forgets its drawables).
    s.marker.reset();
    s.frame.reset();
    s.badge.reset();
  }
  removeDrawables();
  removeHostDrawings();
  if (s.view) s.view->removeEventListener(s.viewListener);
  s.view.reset();
  s.ownViews.clear();
  if (s.host) s.host->removeEventListener(s.hostListener);
  s.hostListener.reset();
  s.viewListener.reset();
  s.workspaceListener.reset();
  s.host.reset();
  s.module.internalTerm();
}

// Opens an off-screen view of the workspace's root of width x height pixels and listens
// to its input; the view, or null.
SKETCHER_API YVView3d* sketcherOpenView(int width, int height) {
  State& s = state();
  SmartPtr<YVWorkspace> workspace = s.host ? s.host->getWorkspace() : SmartPtr<YVWorkspace>();
  if (!workspace) return nullptr;
  YVObject root = workspace->getRootObject();
  SmartPtr<YVView> view;
  {
    std::lock_guard<std::mutex> l(s.openLock);
    s.openingThread = std::this_thread::get_id();
    view = YVView3dOffScreen::createView(width, height, &root, s.module);
    s.openingThread = std::thread::id();
    if (view) s.ownViews.push_back(view);
  }
  if (!view || !view->getClassType()->isDerivedFrom(YVView3d::Class())) return nullptr;
  s.view = SmartPtr<YVView3d>(static_cast<YVView3d*>(view.get()));
  s.view->addEventListener(s.viewListener);
  return s.view.get();
}

// Puts the marker (at a global point, half side `half`), the frame (at a position) and the
// badge (at a pixel position, `side` pixels) into the view; draws them again when called
// once more.
SKETCHER_API void sketcherDraw(const double at[3], double half, const double frameAt[3], int badgeX, int badgeY,
                               int side) {
  State& s = state();
  if (!s.view) return;
  removeDrawables();
  s.marker = SmartPtr<Marker>(new Marker({at[0], at[1], at[2]}, half));
  s.frame = SmartPtr<Frame>(new Frame());
  s.frame->setPosition({frameAt[0], frameAt[1], frameAt[2]});
  s.badge = SmartPtr<Badge>(new Badge(side));
  s.badge->setPosition({badgeX, badgeY});
  s.view->addRenderable(SmartPtr<YVRenderable3D>(s.marker.get()));
  s.view->addRenderable(SmartPtr<YVRenderable3D>(s.frame.get()));
  s.view->addRenderable(SmartPtr<YVRenderable3D>(s.badge.get()));
}

SKETCHER_API void sketcherRemoveDrawables() { removeDrawables(); }

// The model-view matrix of the last draw of drawable `which` (0 marker, 1 frame, 2 badge)
// and how often it drew; -1 without that drawable.
SKETCHER_API int sketcherLastModelView(int which, float out[16]) {
  Seen* seen = seenOf(which);
  if (seen == nullptr) return -1;
  std::lock_guard<std::mutex> l(seen->lock);
  for (int i = 0; i < 16; ++i) out[i] = seen->modelView[std::size_t(i)];
  return seen->draws;
}

// An app that does not take its drawables out of the view when it shuts down.
SKETCHER_API void sketcherKeepDrawablesAtShutdown(bool keep) { state().keepDrawablesAtShutdown = keep; }
SKETCHER_API void sketcherConsumeInput(bool consume) { state().consume = consume; }
SKETCHER_API int sketcherInputCount(int handler) { return state().input[std::size_t(handler)]; }
SKETCHER_API int sketcherLastWheelDelta() { return state().lastWheel; }
SKETCHER_API int sketcherSelectionEvents() { return state().selections; }
