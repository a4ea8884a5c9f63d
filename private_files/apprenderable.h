#pragma once
// The scene object that carries one app drawable into a 3D viewer's scene: in each pass it
// loads the model-view matrix for the app's content (the model root's transformation times
// the top of the pass's matrix stack, for a scene node also the node's own) and calls the
// app's draw() through the app's gate.
#include <memory>

#include "platform/callgate.h"
#include "platform/export.h"
#include "uz3d/scene.h"
#include "yvrenderable3d.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_TEST_API _3AppRenderable : public uZ3d::_3Object {
 public:
  // gate: the app's call gate (null: none).
  _3AppRenderable(YVRenderable3D* renderable, std::shared_ptr<yvplatform::CallGate> gate);
  ~_3AppRenderable() override;

  int draw3d(uZ3d::Draw3dInfo& info) override;
  int draw3dDone(uZ3d::Draw3dInfo& info) override;
  bool isTransparent() const override;

  // Takes the drawable out (the caller holds the scene lock, so no pass uses it) and
  // hands it to the caller, which releases it; the wrapper draws nothing afterwards.
  SmartPtr<YVRenderable3D> takeRenderable();

 private:
  SmartPtr<YVRenderable3D> renderable_;
  std::shared_ptr<yvplatform::CallGate> gate_;
  // Whether this pass's draw3d pushed a matrix, so that draw3dDone pops exactly then
  // (also when draw() changed the drawable's visibility).
  bool pushed_ = false;
};

}  // namespace YV_1_1
