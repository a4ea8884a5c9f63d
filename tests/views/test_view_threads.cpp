// Views under load: app threads render and pick while views open and close and drawables
// come and go; afterwards the app unloads completely. And overlapping point-loading waits
// put back exactly what was there before the first of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "attributes/attr.h"
#include "scopedpointloaderwaitsettings.h"
#include "sketchfixture.h"
#include "uz3d/base3dviewer.h"
#include "uz3d/oglviewer.h"
#include "yvview3doffscreen.h"

namespace viewstest {
namespace {

class ViewThreadsTest : public SketchTest {};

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
        if (t == 0) held->renderToImage(false, buffer.data(), buffer.size());
        else held->pickScanPoint(POINT{32, 24});
        ++frames;
      }
    });
  }
  Module module;
  ASSERT_TRUE(module.internalInit(sketcherModule_));
  YVObject root = uZ::toAppPackage_1_1(manager_->getAppPackage(String(L"Sketcher")))
                      ->getAppHostImpl()->getWorkspace()->getRootObject();
  for (int round = 0; round < 6; ++round) {
    SmartPtr<YVView> other = YV_1_1::YVView3dOffScreen::createView(32, 24, &root, module);
    ASSERT_TRUE(other) << round;
    static_cast<YVView3d*>(other.get())->renderToImageFile(String::fromUTF8(scratch_), L"other",
                                                           YVView3d::IMAGE_BMP, false);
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
  auto relevant = [&](int i) { return viewers[std::size_t(i)]->getOglViewer()->getPointLoadContext()->getRelevantDataBases(); };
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
