// An app that draws in the host's 3D views: a square marker in the workspace's coordinates
// (a renderable), a small frame placed by its own transformation (a scene node) and a
// square in window pixels (an overlay). It opens an off-screen view of the workspace, follows
// that view's mouse, wheel and key input (consuming it when told to) and the workspace's
// selection events. Each drawable records the model-view matrix OpenGL has while it draws.
// What it does is driven through the functions it exports (the tests call them).
#include <GL/gl.h>

#include <array>
#include <atomic>
#include <mutex>

#include "yvapp.h"
#include "yvapphost.h"
#include "yvapphosteventlistener.h"
#include "yvbase/module.h"
#include "yvobject.h"
#include "yvoverlay3d.h"
#include "yvrenderable3d.h"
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

// Follows the workspace's selection once it is open.
class HostListener : public YVAppHostEventListener {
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
  if (s.view) s.view->removeEventListener(s.viewListener);
  s.view.reset();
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
  SmartPtr<YVView> view = YVView3dOffScreen::createView(width, height, &root, s.module);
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
