/*
 * Links scene objects to their viewer and their model by way of the scene root. An object holds no
 * pointer to either: it climbs its parent chain to the root and asks there, so redraw requests and
 * root lookups work just while it hangs in a tree under a _3Root. The root keeps the origin
 * offset, the model root and the mirror map behind one small mutex, apart from the scene lock that
 * AllocScene takes from the viewer.
 */
#include "uz3d/scene.h"

#include <utility>

#include "attributes/attr.h"
#include "uz3d/oglviewer.h"
#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(_3Object, L"_3Object", uZ::Object, uZ::frameworkModule())

_3Object::_3Object(CreateType type, const _3Object* source) : Object(type, source) {}
_3Object::~_3Object() = default;

void _3Object::init(CreateType, const _3Object*) {}

_3Root* _3Object::findSceneRoot() const {
  // An object without a parent is its own top, so a root finds itself and a detached object ends
  // up at an object that is not a _3Root.
  const uZ::Object* top = this;
  while (top->getParent() != nullptr) top = top->getParent();
  // The class check must come before the static_cast, since the topmost object can be of another
  // class; the answer is then null.
  return top->getClassType()->isDerivedFrom(_3Root::Class()) ? static_cast<_3Root*>(const_cast<uZ::Object*>(top))
                                                             : nullptr;
}

uZ::RootObject* _3Object::findRoot() const {
  _3Root* root = findSceneRoot();
  return root ? root->getModelRoot() : nullptr;
}

// Does nothing while the object is detached or its root has no viewer, so it may be called before
// the scene is set up.
void _3Object::update3dViewer(bool now) {
  if (_3Root* root = findSceneRoot())
    if (OglViewer* viewer = root->getViewer()) viewer->update(now);
}

bool _3Object::isVisible(const Draw3dInfo&) const { return getVisibleFlg(); }
int _3Object::draw3d(Draw3dInfo&) { return 0; }
int _3Object::draw3dDone(Draw3dInfo&) { return 1; }
bool _3Object::isTransparent() const { return false; }

UZ_IMPLEMENT_CLASS(_3Root, L"_3Root", _3Object, uZ::frameworkModule())

_3Root::_3Root() : camera_(new Camera()) {
  declareAttributeAt(CameraModeToken, L"cameraMode", new uZ::Attr<int>(CreateNew, nullptr));
}

_3Root::~_3Root() = default;

Vec3d<double> _3Root::getOriginOffset() const {
  std::lock_guard<std::mutex> l(lock_);
  return offset_;
}

void _3Root::setOriginOffset(const Vec3d<double>& offset) {
  std::lock_guard<std::mutex> l(lock_);
  offset_ = offset;
}

int _3Root::getCameraMode() const {
  // The const_cast is for the attribute lookup; nothing is changed. Without the attribute the mode
  // is 0, which is Perspective.
  const uZ::Attribute* a = const_cast<_3Root*>(this)->getAttribute(CameraModeToken);
  return a ? static_cast<const uZ::Attr<int>*>(a)->valueHolder()->value : 0;
}

_3Object* _3Root::lookupMatchToObject(const SmartPtr<uZ::Object>& object) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = mirrors_.find(object.get());
  // The raw pointer adds no reference: the map entry keeps the mirror alive. Use findMirror where
  // the mirror must outlive its entry.
  return it == mirrors_.end() ? nullptr : it->second.get();
}

SmartPtr<_3Object> _3Root::findMirror(const uZ::Object* object) const {
  std::lock_guard<std::mutex> l(lock_);
  auto it = mirrors_.find(object);
  return it == mirrors_.end() ? SmartPtr<_3Object>() : it->second;
}

void _3Root::addMirror(const uZ::Object* object, SmartPtr<_3Object> mirror) {
  std::lock_guard<std::mutex> l(lock_);
  mirrors_[object] = std::move(mirror);
}

void _3Root::forgetMirror(const uZ::Object* object) {
  // Declared before the guard, so it is destroyed after the mutex is released. The last reference
  // to a mirror may go here, and a destructor that came back to this root would block on the
  // non-recursive mutex.
  SmartPtr<_3Object> gone;
  std::lock_guard<std::mutex> l(lock_);
  auto it = mirrors_.find(object);
  if (it == mirrors_.end()) return;
  gone = std::move(it->second);
  mirrors_.erase(it);
}

uZ::RootObject* _3Root::getModelRoot() const {
  std::lock_guard<std::mutex> l(lock_);
  return modelRoot_.get();
}

void _3Root::setModelRoot(SmartPtr<uZ::RootObject> root) {
  // Outlives the guard for the same reason as in forgetMirror: the former root is released with
  // the mutex free.
  SmartPtr<uZ::RootObject> old;
  std::lock_guard<std::mutex> l(lock_);
  old = std::exchange(modelRoot_, std::move(root));
}

UZ_IMPLEMENT_CLASS(_3ScanNode, L"_3ScanNode", _3Object, uZ::frameworkModule())

_3ScanNode::_3ScanNode() = default;
_3ScanNode::~_3ScanNode() = default;

int _3ScanNode::draw3d(Draw3dInfo& info) {
  if (isVisible(info) && info.getViewer() != nullptr) info.getViewer()->drawScan(*this, info);
  return 0;
}

UZ_IMPLEMENT_CLASS(_3ClippingBox, L"_3ClippingBox", _3Object, uZ::frameworkModule())

_3ClippingBox::_3ClippingBox() = default;
_3ClippingBox::~_3ClippingBox() = default;

Visible3dVisitor::Visible3dVisitor(bool visible, bool, unsigned firstLevel, unsigned maxLevel)
    : ObjectVisitor(firstLevel, maxLevel), visible_(visible) {}

// Null and objects outside the scene classes are passed over, and the result is 0 in every case.
int Visible3dVisitor::visit(uZ::Object* object) {
  if (object != nullptr && object->getClassType()->isDerivedFrom(_3Object::Class()))
    static_cast<_3Object*>(object)->setVisible(visible_);
  return 0;
}

AllocScene::AllocScene(OglViewer* viewer, WriteMode, bool) : viewer_(viewer) {
  if (!viewer_) return;
  // The waiter count goes up before the thread can block and down once it has the lock, so the
  // viewer can tell that someone is waiting. A null viewer takes no lock at all.
  viewer_->noteSceneWaiter(1);
  viewer_->sceneLock().lock();
  viewer_->noteSceneWaiter(-1);
}

AllocScene::~AllocScene() {
  // The member reference is dropped after this body, so the viewer and its lock still exist during
  // the unlock.
  if (viewer_) viewer_->sceneLock().unlock();
}

}  // namespace uZ3dv7m5p1i3199t0
