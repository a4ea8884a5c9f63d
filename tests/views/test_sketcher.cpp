// An app's view of the host end to end: Sketcher opens an off-screen view of a workspace
// holding a scan of known markers, draws a renderable, a scene node and an overlay in it,
// and the view is rendered to files that independent decoders read, picked, and given
// input; the matrices the app's code sees are checked against GL itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvview3dimpl.h"
#include "sketchfixture.h"
#include "uz3d/glcontext.h"
#include "uzlib/allocmain.h"
#include "yvcamera.h"
#include "yvobject.h"
#include "yvrenderable3d.h"
#include "yvscan.h"
#include "yvview3doffscreen.h"
#include "yvworkspace.h"

namespace viewstest {
namespace {

namespace fs = std::filesystem;
using YV_1_1::Mat4d;
using YV_1_1::Vec3d;
using YV_1_1::YVView3d;

const double kMarkerAt[3] = {0.0, 10.0, 0.0};  // the app's marker: between the board's markers
const double kFrameAt[3] = {0.0, 10.0, -1.0};
constexpr double kMarkerHalf = 0.3;
// The square's centre is at (14, 16) counted from the lower left, which is row 103 from the top in
// an image 120 pixels high.
constexpr int kBadgeX = 10, kBadgeY = 12, kBadgeSide = 8;

const Rgb kMagenta{255, 0, 255}, kOrange{255, 128, 0}, kCyan{0, 255, 255};

// The view matrix of the shot as the test computes it (row vectors): eye x = global x,
// eye y = global z, eye z = -global y, relative to the camera.
Mat4d<double> viewOf(const Shot& s) {
  // Just the non-zero elements are set, so this relies on a default-constructed Mat4d being all
  // zeros. With the camera at the origin, the point (0, 10, 0) maps to (0, 0, -10), which is in
  // front of an OpenGL eye.
  Mat4d<double> m;
  m(0, 0) = 1;
  m(2, 1) = 1;
  m(1, 2) = -1;
  m(3, 0) = -s.x;
  m(3, 1) = -s.z;
  m(3, 2) = s.y;
  m(3, 3) = 1;
  return m;
}

// With row vectors the left factor is applied first, so node x root x view reads in the order in
// which a point passes through them. The sums start from the zeros of a default-constructed
// matrix.
Mat4d<double> product(const Mat4d<double>& a, const Mat4d<double>& b) {
  Mat4d<double> r;
  for (unsigned i = 0; i < 4; ++i)
    for (unsigned j = 0; j < 4; ++j)
      for (unsigned k = 0; k < 4; ++k) r(i, j) += a(i, k) * b(k, j);
  return r;
}

::testing::AssertionResult sameMatrix(const float* got, const Mat4d<double>& want, double tolerance) {
  // The tolerance is absolute near zero and relative for large elements: with 1e-5, a wanted 0
  // allows 1e-5 and a wanted 10 allows 1.1e-4.
  for (unsigned i = 0; i < 16; ++i)
    if (std::fabs(got[i] - want.m[i]) > tolerance * (1.0 + std::fabs(want.m[i])))
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " vs " << want.m[i];
  return ::testing::AssertionSuccess();
}

// Draws nothing; it serves to watch how many references the view holds to a drawable.
class Dot : public YV_1_1::YVRenderable3D {
 public:
  void draw() override {}
};

class SketcherTest : public SketchTest {
 protected:
  // The signature given to sketcher must match the exported function exactly, because the cast
  // behind it checks nothing.
  void draw() {
    sketcher<void(const double*, double, const double*, int, int, int)>("sketcherDraw")(
        kMarkerAt, kMarkerHalf, kFrameAt, kBadgeX, kBadgeY, kBadgeSide);
  }
};

// One rendered scene is read back by four routes, PNG, JPEG, BMP and memory, and compared at
// pixels that the test projects itself. The drawables must be added before the first render.
TEST_F(SketcherTest, ViewRendersPointsRenderablesAndOverlayIntoFilesDecodersRead) {
  Shot shot;
  shot.width = 200;
  shot.height = 120;
  YVView3d* view = openView(shot);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getViewType(), YV_1_1::YVView::VIEW_OFFSCREEN_3D);
  EXPECT_EQ(view->getViewSizeX(), unsigned(shot.width));
  EXPECT_EQ(view->getViewSizeY(), unsigned(shot.height));
  draw();

  const std::string dir = scratch_ + "/shots";
  fs::create_directories(dir);
  const String folder = String::fromUTF8(dir);
  // The three calls share a base name; the image type decides the extension, so none overwrites
  // another.
  view->renderToImageFile(folder, L"view", YVView3d::IMAGE_PNG, true);
  view->renderToImageFile(folder, L"view", YVView3d::IMAGE_JPG, true);
  view->renderToImageFile(folder, L"view", YVView3d::IMAGE_BMP, true);
  // A type outside the three known ones must write nothing, which the directory listing below
  // confirms.
  view->renderToImageFile(folder, L"other", YVView3d::ImageType(3), true);
  // Names with a separator, a parent reference or no characters must not produce a file, in the
  // folder or outside it.
  for (const wchar_t* bad : {L"../escape", L"sub/name", L"..", L"a\\b", L""})
    view->renderToImageFile(folder, bad, YVView3d::IMAGE_PNG, false);
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(dir)) written.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"view.bmp", "view.jpg", "view.png"}));
  EXPECT_FALSE(fs::exists(scratch_ + "/escape.png"));

  // Where the camera puts each thing, by the test's own projection.
  struct Spot {
    int x, y;
    Rgb colour;
  };
  // Positions are image pixels with row 0 at the top, as the decoders count them.
  std::vector<Spot> spots;
  for (const Marker& m : board_.markers) {
    double x, y, z;
    board_.centre(m, x, y, z);
    Spot s{0, 0, m.colour};
    shot.pixelOf(x, y, z, s.x, s.y);
    spots.push_back(s);
  }
  Spot marker{0, 0, kMagenta}, frame{0, 0, kOrange};
  shot.pixelOf(kMarkerAt[0], kMarkerAt[1], kMarkerAt[2], marker.x, marker.y);
  shot.pixelOf(kFrameAt[0], kFrameAt[1], kFrameAt[2], frame.x, frame.y);
  spots.push_back(marker);
  spots.push_back(frame);
  // The overlay's pixels count from the lower left.
  spots.push_back({kBadgeX + kBadgeSide / 2, shot.height - 1 - (kBadgeY + kBadgeSide / 2), kCyan});

  Picture png, jpeg;
  ASSERT_TRUE(decodePng(dir + "/view.png", png));
  ASSERT_TRUE(decodeJpeg(dir + "/view.jpg", jpeg));
  // Kept in the order of spots, so that bmp[i] below is the colour at spots[i].
  std::vector<std::pair<int, int>> pixels;
  for (const Spot& s : spots) pixels.emplace_back(s.x, s.y);
  for (const Picture* p : {&png, &jpeg}) {
    EXPECT_EQ(p->width, shot.width);
    EXPECT_EQ(p->height, shot.height);
  }
  for (const Spot& s : spots) {
    EXPECT_TRUE(colourNear(png, s.x, s.y, s.colour)) << s.x << "," << s.y;
    // JPEG is lossy, so its colours get a wider allowance than the PNG's.
    EXPECT_TRUE(colourNear(jpeg, s.x, s.y, s.colour, 1, 60)) << s.x << "," << s.y;
  }
  int width = 0, height = 0;
  std::vector<Rgb> bmp;
  ASSERT_TRUE(decodeWithPython(dir + "/view.bmp", pixels, width, height, bmp));
  EXPECT_EQ(width, shot.width);
  EXPECT_EQ(height, shot.height);
  // The BMP holds the PNG's pixels exactly.
  for (std::size_t i = 0; i < spots.size(); ++i) EXPECT_TRUE(near(bmp[i], png.at(spots[i].x, spots[i].y), 0)) << i;

  // Into memory: only into a buffer that holds the whole image.
  std::vector<YV_1_1::Vec4d<unsigned char>> buffer(std::size_t(shot.width) * shot.height);
  // The size counts pixels, not bytes: this image needs 24000 elements, and 23999 are refused.
  EXPECT_FALSE(view->renderToImage(false, buffer.data(), buffer.size() - 1));
  ASSERT_TRUE(view->renderToImage(false, buffer.data(), buffer.size()));
  // Rows follow one another from the top without padding, so a pixel's index is y * width + x.
  const auto& m = buffer[std::size_t(marker.y) * shot.width + marker.x];
  EXPECT_TRUE(near({m.x, m.y, m.z}, png.at(marker.x, marker.y), 0));
  EXPECT_EQ(view->getRenderStatistics().pointsDrawn, std::uint64_t(board_.points()));
}

TEST_F(SketcherTest, PickGivesTheKnownPointAndNothingOnTheBackground) {
  Shot shot;
  YVView3d* view = openView(shot);
  ASSERT_NE(view, nullptr);
  // Another viewer is made active first, so the last check can tell whether picking puts it back.
  SmartPtr<uZ::BaseViewer> other = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  ASSERT_TRUE(other->makeActiveViewer());
  for (const Marker& m : board_.markers) {
    double x, y, z;
    board_.centre(m, x, y, z);
    int px, py;
    shot.pixelOf(x, y, z, px, py);
    const Vec3d<double> picked = view->pickScanPoint(POINT{px, py});
    // Within what one pixel covers on the board; snapped to one of the scan's points.
    const double pixel = 2.0 * (y - shot.y) * std::tan(shot.fovDegrees * 3.14159265358979323846 / 360.0) / shot.width;
    // At a distance of 10 with a 90 degree view 200 pixels wide, one pixel covers 0.1. The view
    // looks along y, so that coordinate does not depend on the pixel size and is held much
    // tighter.
    EXPECT_NEAR(picked.x, x, pixel) << m.x;
    EXPECT_NEAR(picked.y, y, 1e-4) << m.x;
    EXPECT_NEAR(picked.z, z, pixel) << m.x;
    // The point's column in the marker's grid, counted from the marker's left edge in units of the
    // grid step. A snapped point gives a whole number; a position taken straight from the depth
    // would usually fall between two columns.
    const double i = (picked.x - board_.tx - (m.x - board_.half)) / board_.step();
    EXPECT_NEAR(i, std::round(i), 1e-3) << "a point of the scan's grid";
  }
  // A pixel near the corner, away from the markers. A pick that hits nothing answers with the zero
  // vector.
  const Vec3d<double> empty = view->pickScanPoint(POINT{2, 2});
  EXPECT_EQ(empty, (Vec3d<double>{0, 0, 0}));
  EXPECT_EQ(uZ::BaseViewer::getActiveViewer().get(), other.get()) << "the active viewer is restored";
}

// The pick snaps with its own view's points, also when another viewer became active while
// it waited for the depth read (another thread's pick, or the user, activated it).
TEST_F(SketcherTest, PickSnapsWithItsOwnViewWhileAnotherBecomesActive) {
  Shot shot;
  YVView3d* view = openView(shot);
  ASSERT_NE(view, nullptr);
  // The view just opened is the last in the list, so it must be fetched before the other viewer is
  // opened.
  SmartPtr<uZ::BaseViewer> mine = uZ::BaseViewer::getViewerList().back();
  uZ3d::OglViewer* ogl = static_cast<uZ3d::Base3dViewer*>(mine.get())->getOglViewer();
  SmartPtr<uZ::BaseViewer> other = openViewer(BaseWindowDef::ViewerType3d, BaseWindowDef::ViewerRoleStandard);
  ASSERT_TRUE(other->makeActiveViewer());
  const Marker& m = board_.markers.front();
  double x, y, z;
  board_.centre(m, x, y, z);
  int px, py;
  shot.pixelOf(x, y, z, px, py);
  // The drawing thread is held, so the pick waits there with its view made active.
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    ogl->runOnDrawingThread([&] {
      held = true;
      while (!release) std::this_thread::yield();
    });
  });
  // The pick may start only once the drawing thread is occupied; otherwise it could finish before
  // the other viewer is activated.
  ASSERT_TRUE(waitFor([&] { return held.load(); }));
  Vec3d<double> picked;
  std::thread pick([&] { picked = view->pickScanPoint(POINT{px, py}); });
  // Shows that the pick has made its own view active. It cannot complete yet, because the drawing
  // thread is still held.
  ASSERT_TRUE(waitFor([&] { return uZ::BaseViewer::getActiveViewer().get() == mine.get(); }));
  // Switches the active viewer in the middle of the pick. Releasing the drawing thread before this
  // line would let the pick finish undisturbed and the test would prove nothing.
  ASSERT_TRUE(other->makeActiveViewer());
  release = true;
  holder.join();
  // picked is a plain variable written by the other thread, so it may be read only after the join.
  pick.join();
  // The same grid check as in the plain pick test: a whole number shows that the point belongs to
  // the scan.
  const double i = (picked.x - board_.tx - (m.x - board_.half)) / board_.step();
  EXPECT_NEAR(i, std::round(i), 1e-3) << "a point of the picked view's scan";
  EXPECT_NEAR(picked.y, y, 1e-4);
}

TEST_F(SketcherTest, AppCodeDrawsWithTheModelViewTheSceneFixes) {
  Shot shot;
  YVView3d* view = openView(shot);
  ASSERT_NE(view, nullptr);
  // A root transformation that is not the identity: a shift and a turn about z.
  Mat4d<double> root(1);
  // A turn and a shift do not commute, so factors multiplied in the wrong order would show up in
  // the comparisons below.
  root.setRotation({0, 0, 1, 0.25});
  root.setTranslation({0.5, -0.25, 0.125});
  {
    // The block limits the lock to the change of the root; it is released before the view is
    // rendered.
    uZ::AllocMain lock(true, context_);
    context_->root()->setTransformation(root);
  }
  draw();
  std::vector<YV_1_1::Vec4d<unsigned char>> buffer(std::size_t(shot.width) * shot.height);
  // Rendering is what runs the app's draw methods, so the matrices asked for below exist only
  // after it.
  ASSERT_TRUE(view->renderToImage(false, buffer.data(), buffer.size()));
  auto lastModelView = sketcher<int(int, float*)>("sketcherLastModelView");
  float got[16];
  const Mat4d<double> m = product(root, viewOf(shot));
  // Index 0 is the renderable, 1 the scene node and 2 the overlay. The result must be positive
  // before got is worth reading.
  ASSERT_GT(lastModelView(0, got), 0);
  EXPECT_TRUE(sameMatrix(got, m, 1e-5)) << "renderable: root x view";
  Mat4d<double> node(1);
  node.setTranslation({kFrameAt[0], kFrameAt[1], kFrameAt[2]});
  ASSERT_GT(lastModelView(1, got), 0);
  EXPECT_TRUE(sameMatrix(got, product(node, m), 1e-5)) << "scene node: node x root x view";
  // Neither root nor camera enters here: the overlay sees the identity shifted by (10, 12, 0).
  Mat4d<double> badge(1);
  badge.setTranslation({kBadgeX, kBadgeY, 0});
  ASSERT_GT(lastModelView(2, got), 0);
  EXPECT_TRUE(sameMatrix(got, badge, 1e-6)) << "overlay: window pixels shifted by its position";
}

TEST_F(SketcherTest, InputReachesTheAppAndItsAnswerGoesBackToTheViewer) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  auto count = sketcher<int(int)>("sketcherInputCount");
  auto consume = sketcher<void(bool)>("sketcherConsumeInput");
  SmartPtr<uZ::BaseViewer> target;
  // There is no break, so the last viewer with the standard role is the one that gets the input.
  for (const auto& v : uZ::BaseViewer::getViewerList())
    if (v->getViewerRole() == BaseWindowDef::ViewerRoleStandard) target = v;
  ASSERT_TRUE(target);
  struct Case {
    // The index under which the app counts the calls of this handler.
    int handler;
    std::function<bool()> send;
  };
  const POINT p{5, 6};
  // The lambdas refer to target and p by reference, so the list must not outlive either of them.
  const std::vector<Case> cases = {
      {0, [&] { return target->inputLButtonDown(1, p); }},      {1, [&] { return target->inputLButtonUp(1, p); }},
      {2, [&] { return target->inputLButtonDblClk(1, p); }},    {3, [&] { return target->inputRButtonDown(2, p); }},
      {4, [&] { return target->inputRButtonUp(2, p); }},        {5, [&] { return target->inputMButtonDown(16, p); }},
      {6, [&] { return target->inputMButtonUp(16, p); }},       {7, [&] { return target->inputMouseMove(0, p); }},
      {8, [&] { return target->inputMouseWheel(0, -120, p); }}, {9, [&] { return target->inputKeyDown(65, 1, 0); }},
      {10, [&] { return target->inputKeyUp(65, 1, 0); }},
  };
  // The app's answer must come back unchanged from the input call, and the event must arrive
  // exactly once whichever answer it gives.
  for (bool consumed : {false, true}) {
    consume(consumed);
    for (const Case& c : cases) {
      // The counters run on through both rounds, so each call is measured against the value just
      // before it.
      const int before = count(c.handler);
      EXPECT_EQ(c.send(), consumed) << c.handler;
      EXPECT_EQ(count(c.handler), before + 1) << c.handler;
    }
  }
  // The sign must survive the way to the app, since it tells the direction of the wheel.
  EXPECT_EQ(sketcher<int()>("sketcherLastWheelDelta")(), -120);

  // Selection events reach the app's workspace listener.
  const int selections = sketcher<int()>("sketcherSelectionEvents")();
  {
    uZ::AllocMain lock(true, context_);
    // Even an empty selection counts as an event for the listener.
    context_->root()->selectObjects({});
  }
  // The event may arrive after the call has returned, so the count is polled and needs only to
  // have grown.
  EXPECT_TRUE(waitFor([&] { return sketcher<int()>("sketcherSelectionEvents")() > selections; }));
}

TEST_F(SketcherTest, CameraReadsBackAtAnyOriginOffsetAndHandlesLeaveNoListeners) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  // Goes from the app's package to its host side and looks up the view by the newest viewer, to
  // reach counters that the app interface does not offer.
  auto* impl = static_cast<YVView3d::YVView3dImpl*>(uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))
                                                        ->getAppHostImpl()
                                                        ->findView(uZ::BaseViewer::getViewerList().back().get())
                                                        .impl);
  ASSERT_NE(impl, nullptr);
  const std::size_t listeners = impl->listenerCount();
  // Each handle dies at the end of its statement. If it left its listener behind, the count would
  // be 50 higher.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(view->getCamera());
  EXPECT_EQ(impl->listenerCount(), listeners) << "every camera handle took its listener along";

  auto* ogl = impl->getView3d()->getOglViewer();
  for (Vec3d<double> offset : {Vec3d<double>{0, 0, 0}, Vec3d<double>{1e3, -2e3, 5}}) {
    ogl->getRoot()->setOriginOffset(offset);
    SmartPtr<YV_1_1::YVCamera> camera = view->getCamera();
    // These values are exact in a float, and so are their differences from the offsets, which is
    // why the position can be compared for equality.
    const YV_1_1::Vec3d<float> at{1000.5f, -1990.25f, 7.0f};
    camera->setCamPosition(at);
    YV_1_1::Vec3d<float> back;
    camera->getCamPosition(back);
    EXPECT_EQ(back, at) << offset.x;
    // The framework camera keeps the position relative to the offset.
    const auto raw = ogl->getRoot()->getCamera()->getCamPos();
    // With the second offset the stored x is 1000.5 - 1000 = 0.5, while the handle still reports
    // 1000.5.
    EXPECT_NEAR(raw.x, at.x - offset.x, 1e-3);
    camera->setCamPitch(12.5f);
    // Read through a second handle, so a value cached in the first one would not pass.
    EXPECT_FLOAT_EQ(view->getCamera()->getCamPitch(), 12.5f) << "cameras of one view share the framework camera";
    camera->setCameraMode(YV_1_1::YVCamera::CameraMode(2));
    EXPECT_EQ(camera->getCameraMode(), 2);
  }
  // Held across the close, to see what a camera handle does once its view is gone.
  SmartPtr<YV_1_1::YVCamera> kept = view->getCamera();
  view->closeView();
  // The close reaches the view's listeners, the camera among them, on the app's event thread.
  ASSERT_TRUE(manager_->waitForAppEvents(60000));
  EXPECT_FLOAT_EQ(kept->getCamPitch(), 0.0f) << "inert once the view closed";
  EXPECT_FALSE(view->getCamera());
  // The view object can still be called after closing. It reports size 0 and a point count with
  // all bits set, which cannot be confused with a render that drew 0 points.
  EXPECT_EQ(view->getViewSizeX(), 0u);
  EXPECT_EQ(view->getRenderStatistics().pointsDrawn, ~std::uint64_t{0});
}

// A host application that counts the off-screen views it is asked for.
class CountingHost : public uZ::AppInterface {
 public:
  CountingHost() { setAppType(AppTypeHost); }
  uZ3d::Base3dViewer* createView3dOffscreen(YV_1_1::SVec2d<int> size, SmartPtr<uZ::Object> object,
                                            SmartPtr<uZ::Object> second, bool flag) override {
    // Counted before the base class does the work, so a request that fails later is counted too.
    ++asked;
    return AppInterface::createView3dOffscreen(size, std::move(object), std::move(second), flag);
  }
  int asked = 0;
};

TEST_F(SketcherTest, OffScreenViewsOfSizesBeyondTheRendererAreRefused) {
  SmartPtr<CountingHost> host(new CountingHost());
  // Registered as the main app, so requests for off-screen views go through its counter.
  models_->addApp(host.get(), /*asMain=*/true);
  SmartPtr<YVWorkspace> workspace =
      uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))->getAppHostImpl()->getWorkspace();
  ASSERT_TRUE(workspace);
  YVObject root = workspace->getRootObject();
  Module module;
  // Ties the module object to the app's library; createView uses it to tell which app is calling.
  ASSERT_TRUE(module.internalInit(sketcherModule_));
  const int limit = uZ3d::GlContext::maxViewSize();
  const std::size_t before = uZ::BaseViewer::getViewerList().size();
  // Zero and negative sizes, and one pixel beyond the limit in either direction.
  for (auto [w, h] : {std::pair{0, 100}, {100, 0}, {-5, 100}, {limit + 1, 10}, {10, limit + 1}})
    EXPECT_FALSE(YV_1_1::YVView3dOffScreen::createView(w, h, &root, module)) << w << "x" << h;
  EXPECT_EQ(host->asked, 0) << "the host is not asked for a size the renderer cannot draw";
  EXPECT_EQ(uZ::BaseViewer::getViewerList().size(), before) << "no viewer was made";
  SmartPtr<YVView> made = YV_1_1::YVView3dOffScreen::createView(64, 48, &root, module);
  ASSERT_TRUE(made);
  EXPECT_EQ(host->asked, 1);
  EXPECT_EQ(static_cast<YVView3d*>(made.get())->getViewSizeX(), 64u);
  // These two types are not opened through createView, so the result is empty.
  EXPECT_FALSE(YV_1_1::YVView::createView(YV_1_1::YVView::ViewType(2), &root, module));
  EXPECT_FALSE(YV_1_1::YVView::createView(YV_1_1::YVView::ViewType(4), &root, module));
  SmartPtr<YVView> big = YV_1_1::YVView::createView(YV_1_1::YVView::VIEW_OFFSCREEN_3D, &root, module);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->getViewType(), YV_1_1::YVView::VIEW_OFFSCREEN_3D);
  // This createView takes no size, so the off-screen view gets its default width.
  EXPECT_EQ(static_cast<YVView3d*>(big.get())->getViewSizeX(), 4096u);
  big->closeView();
  // Closing one view leaves the other alone: big has lost its object while made still has a valid
  // one.
  EXPECT_FALSE(big->getObject(module).isValid()) << "no object once closed";
  EXPECT_TRUE(static_cast<YVView3d*>(made.get())->getObject(module).isValid());
  module.internalTerm();

  // A caller that is no app gets no view, and no viewer stays open that nothing could close.
  Module stranger;
  // Taken after big was closed, so it is the number to which the list must return.
  const std::size_t open = uZ::BaseViewer::getViewerList().size();
  EXPECT_FALSE(YV_1_1::YVView3dOffScreen::createView(64, 48, &root, stranger));
  EXPECT_FALSE(YV_1_1::YVView::createView(YV_1_1::YVView::VIEW_3D, &root, stranger));
  // One request each for made, big and the stranger's off-screen view. The stranger's VIEW_3D call
  // does not pass through the counter.
  EXPECT_EQ(host->asked, 3) << "the viewer was made";
  EXPECT_EQ(uZ::BaseViewer::getViewerList().size(), open) << "and closed again";
  // Deregistered before host goes out of scope at the end of the test.
  models_->rmApp(host.get());
}

// Views of types 0 and 1 through YVView::createView: the object decides what opens.
TEST_F(SketcherTest, ViewsOfAnObjectOrAFolderOpenByType) {
  SmartPtr<YVWorkspace> workspace =
      uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))->getAppHostImpl()->getWorkspace();
  YVObject root = workspace->getRootObject();
  // Needed below to wrap framework objects that were not obtained through the workspace.
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspaceImpl = root.getAttrContainerImpl()->getWorkspaceImpl();
  SmartPtr<uZ::Object> picture(new uZ::Picture());
  uZ::Object* folder = nullptr;
  {
    // The lock covers both adding the picture and walking the children, so the list cannot change
    // under the loop.
    uZ::AllocMain lock(true, context_);
    context_->root()->addChild(picture);
    for (std::size_t i = 0; i < context_->root()->getNumChildren(); ++i)
      if (context_->root()->getChild(i)->getClassType()->isDerivedFrom(uZ::PtSetFolder::Class()))
        folder = context_->root()->getChild(i);
  }
  ASSERT_NE(folder, nullptr);
  // Makes an app-side object from a framework one, which lets the test pass in objects it picked
  // itself.
  auto wrap = [&](uZ::Object* o) {
    return YVObject(YVAttrContainer::YVAttrContainerImpl(SmartPtr<uZ::AttrContainer>(o), workspaceImpl));
  };
  YVObject pictureObject = wrap(picture.get()), folderObject = wrap(folder);
  Module module;
  ASSERT_TRUE(module.internalInit(sketcherModule_));
  using View = YV_1_1::YVView;
  EXPECT_FALSE(View::createView(View::VIEW_3D, &pictureObject, module)) << "3D views show no pictures";
  // No object at all is refused as well, without a crash.
  EXPECT_FALSE(View::createView(View::VIEW_3D, nullptr, module));
  EXPECT_FALSE(View::createView(View::VIEW_CORRESPONDENCE_3D, &root, module)) << "not a point-set folder";
  SmartPtr<YVView> view3d = View::createView(View::VIEW_3D, &root, module);
  ASSERT_TRUE(view3d);
  EXPECT_EQ(view3d->getViewType(), View::VIEW_3D);
  // No size is passed, so the host's default width must apply.
  EXPECT_EQ(static_cast<YVView3d*>(view3d.get())->getViewSizeX(), unsigned(uZ::AppInterface::DefaultViewWidth));
  SmartPtr<YVView> correspondence = View::createView(View::VIEW_CORRESPONDENCE_3D, &folderObject, module);
  ASSERT_TRUE(correspondence);
  EXPECT_EQ(correspondence->getViewType(), View::VIEW_CORRESPONDENCE_3D);
  // Compared by address: the view must show the very folder it was given, not a copy or its
  // parent.
  EXPECT_EQ(correspondence->getObject(module).getAttrContainerImpl()->getContainer().get(), folder);
  module.internalTerm();
}

TEST_F(SketcherTest, DrawablesAreAddedOnceAndEachRemovalIsLogged) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  auto* impl = static_cast<YVView3d::YVView3dImpl*>(uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))
                                                        ->getAppHostImpl()
                                                        ->findView(uZ::BaseViewer::getViewerList().back().get())
                                                        .impl);
  // The view lets go of a removed drawable before removeRenderable returns (the app may be
  // in its shutdown, its library about to close); only the scene object leaves later.
  SmartPtr<Dot> dot(new Dot());
  // A new smart pointer is made from the raw one each time. This works because the count lives in
  // the object, where refCount reads it.
  for (int i = 0; i < 2; ++i) view->addRenderable(SmartPtr<YV_1_1::YVRenderable3D>(dot.get()));
  EXPECT_EQ(impl->renderableCount(), 1u) << "added once";
  EXPECT_GT(dot->refCount(), 1);
  // The temporary handle is gone by the end of the statement, so a count of 1 afterwards means
  // that the view has let go.
  view->removeRenderable(SmartPtr<YV_1_1::YVRenderable3D>(dot.get()));
  EXPECT_EQ(dot->refCount(), 1) << "only the test holds it";
  draw();
  // The renderable, the scene node and the overlay; the dot has already left.
  EXPECT_EQ(impl->renderableCount(), 3u);
  // Empties the log, so the line from removing the dot is not counted with the three that follow.
  log_.take();
  sketcher<void()>("sketcherRemoveDrawables")();
  EXPECT_EQ(impl->renderableCount(), 0u);
  const auto lines = logLines("Spawning Functor ");
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, uZ::Models::kLogLevelInfo);
    EXPECT_EQ(line.sourceFile, "yvview3dimpl");
    EXPECT_EQ(line.line, 230);
    // The ending is 15 characters long. The text before it is not compared, apart from the prefix
    // that selected the line.
    EXPECT_EQ(line.text.stringUTF8().substr(line.text.stringUTF8().size() - 15), " to new thread.");
  }
  // A second removal finds nothing, so the total stays at 3 instead of rising to 6.
  sketcher<void()>("sketcherRemoveDrawables")();  // nothing left: no more lines
  EXPECT_EQ(logLines("Spawning Functor ").size(), 3u);
}

TEST_F(SketcherTest, HidingAnObjectHidesItsPointsInTheView) {
  Shot shot;
  YVView3d* view = openView(shot);
  ASSERT_NE(view, nullptr);
  SmartPtr<YVWorkspace> workspace =
      uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))->getAppHostImpl()->getWorkspace();
  SmartPtr<YV_1_1::YVScan> scanHandle = workspace->getScan(0);
  ASSERT_TRUE(scanHandle);
  const YVObject& scan = *scanHandle;
  YVObject root = workspace->getRootObject();
  std::vector<YV_1_1::Vec4d<unsigned char>> buffer(std::size_t(shot.width) * shot.height);
  // Must come before the visibility calls: the scene takes over the model's objects when it is
  // rendered.
  ASSERT_TRUE(view->renderToImage(false, buffer.data(), buffer.size()));  // the scene mirrors the model now
  EXPECT_TRUE(view->isObjectVisible(scan));
  view->setObjectVisibility(root, false);  // the root and everything below it
  EXPECT_FALSE(view->isObjectVisible(scan));
  ASSERT_TRUE(view->renderToImage(false, buffer.data(), buffer.size()));
  EXPECT_EQ(view->getRenderStatistics().pointsDrawn, 0u);
  // Showing the scan itself is enough to bring its points back; the root that was hidden above is
  // not switched on again.
  view->setObjectVisibility(scan, true);
  ASSERT_TRUE(view->renderToImage(false, buffer.data(), buffer.size()));
  EXPECT_EQ(view->getRenderStatistics().pointsDrawn, std::uint64_t(board_.points()));
  // An empty object answers false, the same as a hidden one.
  EXPECT_FALSE(view->isObjectVisible(YVObject())) << "an object without framework object";
}

}  // namespace
}  // namespace viewstest
