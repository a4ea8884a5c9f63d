// Views under load: app threads render and pick while views open and close and drawables
// come and go; afterwards the app unloads completely. And overlapping point-loading waits
// put back exactly what was there before the first of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "attributes/attr.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvview3dimpl.h"
#include "scopedpointloaderwaitsettings.h"
#include "sketchfixture.h"
#include "uz3d/base3dviewer.h"
#include "uz3d/oglviewer.h"
#include "uzlib/allocmain.h"
#include "yvrenderable3d.h"
#include "yvscan.h"
#include "yvview3doffscreen.h"
#include "yvvieweventlistener.h"
#include "yvworkspace.h"

namespace viewstest {
namespace {

class ViewThreadsTest : public SketchTest {};

class Dot : public YV_1_1::YVRenderable3D {
 public:
  void draw() override {}
};

TEST_F(ViewThreadsTest, RenderAndPickWhileViewsAndDrawablesComeAndGoThenTheAppUnloads) {
  Shot shot;
  shot.width = 64;
  shot.height = 48;
  YVView3d* view = openView(shot);
  ASSERT_NE(view, nullptr);
  SmartPtr<YVView3d> held(view);
  const double at[3] = {0, 10, 0}, frame[3] = {0, 10, -1};
  auto draw = sketcher<void(const double*, double, const double*, int, int, int)>("sketcherDraw");
  auto remove = sketcher<void()>("sketcherRemoveDrawables");
  draw(at, 0.3, frame, 4, 4, 6);

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) {
    workers.emplace_back([&, t] {
      std::vector<YV_1_1::Vec4d<unsigned char>> buffer(std::size_t(shot.width) * shot.height);
      while (!stop) {
        if (t == 0)
          held->renderToImage(false, buffer.data(), buffer.size());
        else
          held->pickScanPoint(POINT{32, 24});
        ++frames;
      }
    });
  }
  Module module;
  ASSERT_TRUE(module.internalInit(sketcherModule_));
  YVObject root = uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))
                      ->getAppHostImpl()
                      ->getWorkspace()
                      ->getRootObject();
  for (int round = 0; round < 6; ++round) {
    SmartPtr<YVView> other = YV_1_1::YVView3dOffScreen::createView(32, 24, &root, module);
    ASSERT_TRUE(other) << round;
    static_cast<YVView3d*>(other.get())
        ->renderToImageFile(String::fromUTF8(scratch_), L"other", YVView3d::IMAGE_BMP, false);
    remove();
    draw(at, 0.3, frame, 4, 4, 6);
    other->closeView();
  }
  ASSERT_TRUE(waitFor([&] { return frames > 20; }));
  stop = true;
  for (auto& w : workers) w.join();
  module.internalTerm();
  held.reset();
  // The drawables leave in the app's shutdown; nothing of the app runs after it.
  EXPECT_TRUE(stopSketcher());
  EXPECT_TRUE(logLines("Calls into app").empty());
}

// The scene work of setObjectVisibility runs after the model lock is given up: the model
// object's scene object, and the viewer itself, may go meanwhile (another pass mirrors the
// model again, the host closes the viewer). The call holds both, counted, until it is done.
TEST_F(ViewThreadsTest, VisibilityKeepsItsSceneObjectAndViewerWhileTheyGo) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  SmartPtr<YVWorkspace> workspace =
      uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))->getAppHostImpl()->getWorkspace();
  SmartPtr<YV_1_1::YVScan> scan = workspace->getScan(0);
  ASSERT_TRUE(scan);
  SmartPtr<uZ::BaseViewer> viewer = uZ::BaseViewer::getViewerList().back();
  SmartPtr<uZ3d::OglViewer> ogl(static_cast<uZ3d::Base3dViewer*>(viewer.get())->getOglViewer());
  const SmartPtr<uZ::Object> model =
      scan->getAttrContainerImpl()
          ? SmartPtr<uZ::Object>(static_cast<uZ::Object*>(scan->getAttrContainerImpl()->getContainer().get()))
          : SmartPtr<uZ::Object>();
  ASSERT_TRUE(model);
  std::thread app;
  {
    uZ3d::AllocScene scene(ogl.get(), uZ3d::AllocScene::writeContext, false);
    app = std::thread([&] { view->setObjectVisibility(*scan, false); });
    // The call found the scene object and gave up the model lock; it waits for the scene.
    ASSERT_TRUE(waitFor([&] { return ogl->sceneLockWaiters() == 1; }));
    {
      // What the next pass does for a model object that left: its mirror goes.
      uZ::AllocMain lock(true, context_);
      SmartPtr<uZ3d::_3Object> mirror = ogl->getRoot()->findMirror(model.get());
      ASSERT_TRUE(mirror);
      mirror->remove(nullptr);
      ogl->getRoot()->forgetMirror(model.get());
    }
    viewer->closeWindow();  // and the host closes the viewer, letting go of it
    viewer.reset();
  }
  ogl.reset();
  app.join();  // no freed scene object or viewer was touched (AddressSanitizer)
}

// An app that leaves its drawables in a view: they go with the app's view, before its
// library closes, and the viewer that stays open draws without them.
TEST_F(ViewThreadsTest, DrawablesAnAppLeavesInAViewGoBeforeItsLibrary) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  const double at[3] = {0, 10, 0}, frame[3] = {0, 10, -1};
  sketcher<void(const double*, double, const double*, int, int, int)>("sketcherDraw")(at, 0.3, frame, 4, 4, 6);
  sketcher<void(bool)>("sketcherKeepDrawablesAtShutdown")(true);
  SmartPtr<uZ::BaseViewer> viewer = uZ::BaseViewer::getViewerList().back();
  ASSERT_TRUE(stopSketcher());
  uZ3d::OglViewer* ogl = static_cast<uZ3d::Base3dViewer*>(viewer.get())->getOglViewer();
  SmartPtr<uZ3d::Image> image = ogl->renderToImage(false, true, true);
  ASSERT_TRUE(image);
  for (std::size_t i = 0; i < std::size_t(image->getWidth()) * image->getHeight(); ++i) {
    const auto p = image->getImageData()[i];
    ASSERT_FALSE(p.x == 255 && p.y == 0 && p.z == 255) << "the app's marker is gone";
  }
  viewer->close();
  viewer.reset();  // the scene goes; nothing of the app is left in it to release
}

// A drawable that the app adds while the host closes the view: the close finds nothing to
// release yet, and the add attaches its wrapper after that. It must not stay in the closed
// viewer's scene, which may outlive the app's library.
TEST_F(ViewThreadsTest, ADrawableAddedWhileTheViewClosesDoesNotStayInItsScene) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  SmartPtr<uZ::BaseViewer> viewer = uZ::BaseViewer::getViewerList().back();
  SmartPtr<uZ3d::OglViewer> ogl(static_cast<uZ3d::Base3dViewer*>(viewer.get())->getOglViewer());
  SmartPtr<Dot> dot(new Dot());
  std::thread app;
  {
    uZ3d::AllocScene scene(ogl.get(), uZ3d::AllocScene::writeContext, false);
    app = std::thread([&] { view->addRenderable(SmartPtr<YV_1_1::YVRenderable3D>(dot.get())); });
    // The add holds the viewer and waits to attach.
    ASSERT_TRUE(waitFor([&] { return ogl->sceneLockWaiters() == 1; }));
    viewer->closeWindow();
  }
  app.join();
  EXPECT_EQ(dot->refCount(), 1) << "only the test holds it, not the closed viewer's scene";
}

// Input delivered on a thread of its own while the view closes on another: the close waits
// for the listener's call, and the view's impl outlives it.
TEST_F(ViewThreadsTest, AnInputCallInFlightEndsBeforeTheViewGoes) {
  YVView3d* view = openView(Shot());
  ASSERT_NE(view, nullptr);
  SmartPtr<uZ::BaseViewer> viewer = uZ::BaseViewer::getViewerList().back();
  struct Blocking : YV_1_1::YVViewEventListener {
    std::atomic<bool> inside{false}, release{false}, left{false};
    void onMouseMove(const SmartPtr<YV_1_1::YVMouseEvent>& e) override {
      inside = true;
      while (!release) std::this_thread::yield();
      // The event's view is still whole here.
      left = e->getView()->getViewType() == YV_1_1::YVView::VIEW_OFFSCREEN_3D;
    }
  };
  SmartPtr<Blocking> listener(new Blocking());
  view->addEventListener(SmartPtr<YV_1_1::YVEventListener>(listener.get()));
  std::thread input([&] { viewer->inputMouseMove(0, POINT{3, 4}); });
  ASSERT_TRUE(waitFor([&] { return listener->inside.load(); }));
  std::atomic<bool> closed{false};
  std::thread closing([&] {
    viewer->closeWindow();  // the host tells the app: the view leaves its viewer
    closed = true;
  });
  // The handler is unregistered first, then the close waits for the call in flight.
  ASSERT_TRUE(waitFor([&] { return viewer->appHandlerCount() == 0; }));
  EXPECT_FALSE(closed.load());
  listener->release = true;
  input.join();
  closing.join();
  EXPECT_TRUE(listener->left.load());
  EXPECT_TRUE(closed.load());
}

// A view handle whose last reference went gets no more input: the viewer may still deliver
// some until the handle's destructor has unregistered it, and an event built then would
// hold the dying view again and hand it, half destroyed, to the listeners. A handle no one
// took a reference to yet (count 0) stands for it here.
TEST_F(ViewThreadsTest, InputDoesNotReviveAViewHandleNoOneHolds) {
  SmartPtr<uZ3d::Base3dViewer> viewer =
      uZ3d::Base3dViewer::create(BaseWindowDef::ViewerRoleStandard, true, 16, 16, context_, {});
  ASSERT_TRUE(viewer);
  SmartPtr<YVView3d::YVView3dImpl> impl(new YVView3d::YVView3dImpl(viewer.get(), YV_1_1::YVView::VIEW_3D));
  auto* unheld = new YVView3d(impl);
  unheld->init();
  struct Counting : YV_1_1::YVViewEventListener {
    std::atomic<int> moves{0};
    void onMouseMove(const SmartPtr<YV_1_1::YVMouseEvent>&) override { ++moves; }
  };
  SmartPtr<Counting> listener(new Counting());
  impl->addEventListener(SmartPtr<YV_1_1::YVEventListener>(listener.get()));
  EXPECT_FALSE(viewer->inputMouseMove(0, POINT{1, 1}));
  EXPECT_EQ(listener->moves.load(), 0);
  delete unheld;  // still whole: no event took and dropped a reference to it
  EXPECT_EQ(viewer->appHandlerCount(), 0u);
}

TEST_F(ViewThreadsTest, OverlappingPointLoadingWaitsRestoreWhatWasBefore) {
  // Three standard 3D viewers of a context with a spatial database and a point loader.
  SmartPtr<uZ::ScanPointOctDataBase> db(new uZ::ScanPointOctDataBase(true));
  context_->getScanDataRepository()->setSpatialDB(db);
  context_->createPointLoader();
  std::vector<SmartPtr<uZ3d::Base3dViewer>> viewers;
  for (int i = 0; i < 3; ++i) {
    viewers.push_back(uZ3d::Base3dViewer::create(BaseWindowDef::ViewerRoleStandard, false, 16, 16, context_, {}));
    ASSERT_TRUE(viewers.back());
    viewers.back()->open();
  }
  auto relevant = [&](int i) {
    return viewers[std::size_t(i)]->getOglViewer()->getPointLoadContext()->getRelevantDataBases();
  };
  auto* setting = static_cast<uZ::Attr<double>*>(
      hostApp_->getField(uZ::AppInterface::SettingsField)->getAttribute(uZ::AppInterface::PointLoadPauseToken));
  const double before = setting->valueHolder()->value;
  ASSERT_NE(before, 0.0);
  {
    auto first = std::make_unique<YV_1_1::ScopedPointLoaderWaitSettings>(viewers[0].get());
    EXPECT_EQ(relevant(0).size(), 1u);
    EXPECT_TRUE(relevant(1).empty());
    EXPECT_TRUE(relevant(2).empty());
    EXPECT_EQ(setting->valueHolder()->value, 0.0);
    {
      YV_1_1::ScopedPointLoaderWaitSettings second(viewers[1].get());
      EXPECT_EQ(relevant(1).size(), 1u) << "the viewer waited for gets its databases back";
      EXPECT_TRUE(relevant(2).empty());
      first.reset();  // the first scope ends before the second
      EXPECT_TRUE(relevant(0).empty()) << "no longer waited for";
      EXPECT_EQ(setting->valueHolder()->value, 0.0) << "still overridden for the second";
    }
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(relevant(i).size(), 1u) << i;
  EXPECT_EQ(setting->valueHolder()->value, before);
  for (auto& v : viewers) v->close();
}

}  // namespace
}  // namespace viewstest
