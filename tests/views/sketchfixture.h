#pragma once
// The host with the example app Sketcher active: the app manager's viewer forwarding
// registered (views the host application opens reach the app during the call), a
// workspace holding the marker board, and the app's exported controls.
#include "appsfixture.h"
#include "scenefixture.h"
#include "yvview3d.h"

namespace viewstest {

using namespace appstest;

class SketchTest : public AppsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class F>
  F* sketcher(const char* name) {
    return reinterpret_cast<F*>(yvplatform::getProcAddress(sketcherModule_, name));
  }
  // An off-screen view the app opened, its camera set to the shot.
  YV_1_1::YVView3d* openView(const Shot& shot);
  void aim(YV_1_1::YVView3d& view, const Shot& shot);
  // Deactivates the app; true when its library is gone afterwards.
  bool stopSketcher();

  Board board_;
  SmartPtr<ModelContext> context_;
  HINSTANCE sketcherModule_ = nullptr;
  std::string sketcherLibrary_;
  SmartPtr<uZ::ViewerListListener> forwarder_;
  bool active_ = false;
};

}  // namespace viewstest
