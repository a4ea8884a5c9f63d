/*
 * Brings the app up on a workspace imported from a freshly written board scan and takes it down
 * again after the test. The viewer forwarder is registered before the app is activated, so it is
 * in place for the first view. The module handle used to look up the app's exports is fetched
 * after activation, and views are closed before the base fixture is torn down.
 */
#include "sketchfixture.h"

#include <cmath>

#include "platform/module.h"
#include "uzlib/ptxreader.h"
#include "yvcamera.h"

namespace viewstest {

void SketchTest::SetUp() {
  AppsTest::SetUp();
  forwarder_ = AppManager::makeViewerForwarder();
  uZ::BaseViewer::addViewerListListener(forwarder_);
  context_ = newContext(ModelContext::StateOpen, false);
  ASSERT_TRUE(board_.write(scratch_ + "/board.ptx"));
  std::string message;
  ASSERT_EQ(uZ::importPtx(*context_, scratch_ + "/board.ptx", &message), uZ::IoOk) << message;
  ASSERT_EQ(manager_->installApp(*uZ::fileSystemItemOf(examplePackage("Sketcher"), false)), 0);
  ASSERT_EQ(manager_->activateApp(L"Sketcher"), 0);
  active_ = true;
  manager_->informWorkspaceOpened(*context_);
  sketcherModule_ = manager_->getAppPackage(String(L"Sketcher"))->getModule();
  sketcherLibrary_ = appsFolder() + "/Sketcher/libSketcher.so";
  ASSERT_TRUE(sketcherModule_);
}

void SketchTest::TearDown() {
  // stopSketcher clears this flag, so a test that stopped the app itself does not deactivate it
  // twice.
  if (active_) stopSketcher();
  uZ::BaseViewer::rmViewerListListener(forwarder_);
  forwarder_.reset();
  for (const auto& viewer : uZ::BaseViewer::getViewerList()) viewer->close();
  AppsTest::TearDown();
}

bool SketchTest::stopSketcher() {
  active_ = false;
  EXPECT_EQ(manager_->deactivateApp(L"Sketcher"), 0);
  return !yvplatform::isLibraryLoaded(sketcherLibrary_);
}

YV_1_1::YVView3d* SketchTest::openView(const Shot& shot) {
  YV_1_1::YVView3d* view = sketcher<YV_1_1::YVView3d*(int, int)>("sketcherOpenView")(shot.width, shot.height);
  if (view != nullptr) aim(*view, shot);
  return view;
}

void SketchTest::aim(YV_1_1::YVView3d& view, const Shot& shot) {
  SmartPtr<YV_1_1::YVCamera> camera = view.getCamera();
  camera->setCamPosition({float(shot.x), float(shot.y), float(shot.z)});
  camera->setCamDirection({0, 1, 0}, {0, 0, 1});
  // Width at distance 1 is 2 tan(fov / 2), hence 360 in the divisor: 90 degrees gives 2.0.
  camera->setWidth(float(2.0 * std::tan(shot.fovDegrees * 3.14159265358979323846 / 360.0)), 1.0f);
}

}  // namespace viewstest
