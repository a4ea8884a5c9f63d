/*
 * Brackets an app drawable's draw call with matrix and renderer state so that the rest of the
 * scene pass continues undisturbed. draw3d filters out hidden or detached drawables, enters the
 * gate, copies the root transformation under a lock and then draws by drawable class. The matrix
 * it pushes stays on the stack until draw3dDone pops it, with pushed_ carrying that debt between
 * the two calls.
 */
#include "private_files/apprenderable.h"

#include <GL/gl.h>

#include <utility>

#include "core/module_globals.h"
#include "host/appcall.h"
#include "host/heldifalive.h"
#include "uzlib/allocmain.h"
#include "uzlib/models.h"
#include "yvoverlay3d.h"
#include "yvscenenode3d.h"

namespace YV_1_1 {
namespace {

const Mat4d<float>& floatIdentity() {
  static const Mat4d<float> identity(1);
  return identity;
}

constexpr const wchar_t* kWho = L"Renderable";

}  // namespace

_3AppRenderable::_3AppRenderable(YVRenderable3D* renderable, std::shared_ptr<yvplatform::CallGate> gate)
    : _3Object(CreateNew, nullptr), renderable_(renderable), gate_(std::move(gate)) {}

_3AppRenderable::~_3AppRenderable() { renderable_.reset(); }

SmartPtr<YVRenderable3D> _3AppRenderable::takeRenderable() { return std::exchange(renderable_, {}); }

// Answers false when the drawable has been taken out or the app call sets no result.
bool _3AppRenderable::isTransparent() const {
  const SmartPtr<YVRenderable3D> r = renderable_;
  bool transparent = false;
  if (r) callApp(gate_.get(), kWho, [&] { transparent = r->isTransparent(); });
  return transparent;
}

int _3AppRenderable::draw3d(uZ3d::Draw3dInfo& info) {
  pushed_ = false;
  const SmartPtr<YVRenderable3D> r = renderable_;
  if (!isVisible(info) || !r) return 0;
  // Declared at function scope so that one pass spans both the visibility query and the draw.
  yvplatform::CallGate::Pass pass;
  if (gate_ && !(pass = gate_->enter())) return 0;  // the app is going away
  bool visible = false;
  if (!containAppCall(kWho, [&] { visible = r->isVisible(); }) || !visible) return 0;

  Mat4d<float> rootMatrix;
  {
    // Held only while the root is looked up and its matrix copied; it is released before draw()
    // runs.
    uZ::AllocMain lock(true, theModels()->context(uZ::Models::CurrentContext));
    const SmartPtr<uZ::RootObject> root = heldIfAlive(findRoot());
    if (!root) return 0;
    rootMatrix = uZ3d::toFloat(root->getTransformation());
  }
  uZ3d::Mat4dfStack& stack = info.matrixStack();
  const Mat4d<float> m = uZ3d::multiply(rootMatrix, stack.empty() ? floatIdentity() : stack.top());
  const SmartPtr<uZ3d::Renderer> renderer = info.getRenderer();
  const bool saved = renderer->isStateSwitchOn();
  renderer->setStateSwitch(false);

  // Classes are matched by identity, so any other class pushes and draws nothing.
  const uZClass* cls = r->getClassType();
  if (cls == YVRenderable3D::Class()) {
    stack.push(m);
    renderer->loadMatrix(m);
    pushed_ = true;
    containAppCall(kWho, [&] { r->draw(); });
  } else if (cls == YVSceneNode3D::Class()) {
    const Mat4d<float> p = uZ3d::multiply(uZ3d::toFloat(static_cast<YVSceneNode3D*>(r.get())->getTransformation()), m);
    stack.push(p);
    renderer->loadMatrix(p);
    pushed_ = true;
    containAppCall(kWho, [&] { r->draw(); });
  } else if (cls == YVOverlay3D::Class()) {
    // Read once, so the translation back cancels the first even if draw() moves the overlay: (10,
    // 20) is undone by (-10, -20).
    const SVec2d<int> at = static_cast<YVOverlay3D*>(r.get())->getPosition();
    const float x = float(at.x), y = float(at.y);
    stack.push(m);
    renderer->loadMatrix(m);
    pushed_ = true;
    renderer->beginOverlay();
    glTranslatef(x, y, 0.0f);
    containAppCall(kWho, [&] { r->draw(); });
    glTranslatef(-x, -y, 0.0f);
    renderer->endOverlay();
  }
  if (saved) renderer->setStateSwitch(true);
  renderer->loadMatrix(m);
  return 0;
}

int _3AppRenderable::draw3dDone(uZ3d::Draw3dInfo& info) {
  // Clearing the flag while reading it keeps a repeated call from popping another object's matrix.
  if (std::exchange(pushed_, false) && !info.matrixStack().empty()) info.matrixStack().pop();
  return 1;
}

}  // namespace YV_1_1
