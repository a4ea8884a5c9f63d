// Object handles: navigation and editing of the tree, and walks with an app's visitor.
#include "yvobject.h"

#include "attrcontainer/callframe.h"
#include "attrcontainer/typenamealiases.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "workspace/objectvisitoradapter.h"
#include "yvworkspace.h"

namespace YV_1_1 {

using Impl = YVAttrContainer::YVAttrContainerImpl;

namespace {

// Null for a null container, for one without class information and for one of another class. The
// cast is valid only after the class test.
uZ::Object* asObject(uZ::AttrContainer* container) {
  const uZClass* cls = container ? container->getClassType() : nullptr;
  return cls && cls->isDerivedFrom(uZ::Object::Class()) ? static_cast<uZ::Object*>(container) : nullptr;
}

// Only the container of a framework object; the workspace in every case.
Impl objectImpl(const Impl& impl) { return Impl(asObject(impl.getContainer().get()), impl.getWorkspaceImpl()); }

// The frame of the tree operations: the attribute container's frame (module state, the
// context made current where the operation changes or walks the tree, the model lock, a
// reference on the container) and the Object test on its container.
class ObjectFrame {
 public:
  // Queries such as getChild and getNumChildren ask for Keep; addChild, createChild, rmChild,
  // getTrafoToGlobal and structureVisitor ask for Make.
  enum class Current { Keep = 0, Make = 1 };
  ObjectFrame(const YVAttrContainer& handle, Current current)
      : impl_(*handle.getAttrContainerImpl()),
        frame_(impl_, current == Current::Make ? AttrCallFrame::Current::Make : AttrCallFrame::Current::Keep,
               AttrCallFrame::ModuleState::App) {}
  // A borrowed pointer: use it only while the frame lives, since the frame holds the lock and the
  // reference.
  uZ::Object* object() const { return asObject(frame_.container()); }
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace() const { return impl_.getWorkspaceImpl(); }
  // With a null object the handle still carries the workspace, unlike a default YVObject.
  YVObject handleOn(uZ::Object* object) const { return YVObject(Impl(object, workspace())); }
  // The framework object of another handle of the same model (this frame's lock guards it);
  // null for one of another workspace.
  uZ::Object* sameModelObjectOf(const YVObject& other) const {
    // Compares contexts because the lock held by the frame belongs to a context; an object of
    // another model would be touched without its lock.
    const Impl& theirs = *other.getAttrContainerImpl();
    if (theirs.getModelContext() != context()) return nullptr;
    return asObject(theirs.getContainer().get());
  }
  SmartPtr<uZ::ModelContext> context() const { return impl_.getModelContext(); }

 private:
  // Refers into the handle given to the constructor, which must outlive the frame. It is declared
  // before frame_ because frame_ is constructed from it.
  const Impl& impl_;
  AttrCallFrame frame_;
};

}  // namespace

// Emits the members of this instantiation here, next to the visitor class that derives from it.
template class GeneralVisitor<YVObject>;

YVObject::YVObject() = default;
YVObject::YVObject(const YVObject& other) = default;
// A container that is not a framework object is dropped here while the workspace stays, so isValid
// then returns false.
YVObject::YVObject(const Impl& impl) : YVAttrContainer(objectImpl(impl)) {}
// Does not pass through objectImpl; for these handles the frame's class test keeps the tree
// operations off a container of another class.
YVObject::YVObject(const String& typeName, SmartPtr<YVWorkspace> workspace)
    : YVAttrContainer(typeName, std::move(workspace)) {}
YVObject::~YVObject() = default;

YVObject& YVObject::operator=(const YVObject& other) {
  YVAttrContainer::operator=(other);
  return *this;
}

bool YVObject::isValid() const {
  ObjectFrame frame(*this, ObjectFrame::Current::Keep);
  return frame.object() != nullptr;
}

// Returns false and leaves the tree alone when either handle has no framework object or the child
// belongs to another model.
bool YVObject::addChild(const YVObject& child) {
  ObjectFrame frame(*this, ObjectFrame::Current::Make);
  uZ::Object* object = frame.object();
  uZ::Object* added = object ? frame.sameModelObjectOf(child) : nullptr;
  return added && object->addChild(SmartPtr<uZ::Object>(added));
}

// Without an object of its own it returns a default handle; later failures return an empty handle
// that keeps the workspace. In both cases isValid is false.
YVObject YVObject::createChild(const String& typeName, const String& name) {
  ObjectFrame frame(*this, ObjectFrame::Current::Make);
  uZ::Object* object = frame.object();
  if (!object) return YVObject();
  SmartPtr<uZ::ModelContext> context = frame.context();
  if (!context) return frame.handleOn(nullptr);
  // The app names API types ("Scan"); the factory knows the framework's classes.
  const String frameworkName = theTypeNameAliases().toFrameworkTypeName(typeName);
  // The smart pointer owns the new container, so it is let go on each early return below, also
  // when the factory made something that is not an Object.
  SmartPtr<uZ::AttrContainer> made(context->runFieldFactory(frameworkName));
  SmartPtr<uZ::Object> child(asObject(made.get()));
  if (!child) return frame.handleOn(nullptr);
  // Named before it is added, so that the tree does not receive a child without its name.
  child->setName(name);
  if (!object->addChild(child)) return frame.handleOn(nullptr);
  return frame.handleOn(child.get());
}

YVObject YVObject::getChild(const String& name) {
  ObjectFrame frame(*this, ObjectFrame::Current::Keep);
  uZ::Object* object = frame.object();
  if (!object) return YVObject();
  // The walk's own return value is not used; the match is read from the finder afterwards.
  uZ::FindObject finder(name, 1, 1);
  object->structureVisitor(finder, 1);
  return frame.handleOn(finder.getMatch());
}

YVObject YVObject::getChild(int index) {
  ObjectFrame frame(*this, ObjectFrame::Current::Keep);
  uZ::Object* object = frame.object();
  if (!object) return YVObject();
  // The sign is tested before the cast: as a 64-bit size_t, -1 would become 18446744073709551615.
  return frame.handleOn(index < 0 ? nullptr : object->getChild(static_cast<std::size_t>(index)));
}

int YVObject::getNumChildren() const {
  ObjectFrame frame(*this, ObjectFrame::Current::Keep);
  uZ::Object* object = frame.object();
  // 0 stands for a childless object as well as for an empty handle; isValid tells them apart.
  return object ? static_cast<int>(object->getNumChildren()) : 0;
}

YVObject YVObject::getParent() {
  ObjectFrame frame(*this, ObjectFrame::Current::Keep);
  uZ::Object* object = frame.object();
  if (!object) return YVObject();
  return frame.handleOn(object->getParent());
}

Mat4d<double> YVObject::getTrafoToGlobal() {
  ObjectFrame frame(*this, ObjectFrame::Current::Make);
  uZ::Object* object = frame.object();
  // A null target means global coordinates. Without an object the result is the identity.
  return object ? object->calcTrafoTo(nullptr) : Mat4d<double>(1);
}

// Has the same preconditions as addChild and returns false when one is not met.
bool YVObject::rmChild(const YVObject& child) {
  ObjectFrame frame(*this, ObjectFrame::Current::Make);
  uZ::Object* object = frame.object();
  uZ::Object* removed = object ? frame.sameModelObjectOf(child) : nullptr;
  return removed && object->rmChild(removed);
}

// The flag is ignored. The frame lives until the walk returns, so the app's visitor runs with the
// model lock held. If the visitor throws, the adapter hands VisitorThrew (-1) to the walk; 0 is
// returned when there is no object to walk.
int YVObject::structureVisitor(YVObjectVisitor& visitor, int /*flag*/) {
  ObjectFrame frame(*this, ObjectFrame::Current::Make);
  uZ::Object* object = frame.object();
  if (!object) return 0;
  YVObjectViaObjectVisitor adapter(visitor, frame.workspace());
  return object->structureVisitor(adapter, 1);
}

// The adapter copies both levels when a walk starts, so changing them during the walk does not
// affect it.
YVObjectVisitor::YVObjectVisitor(unsigned firstLevel, unsigned maxLevel) : GeneralVisitor(firstLevel, maxLevel) {}
YVObjectVisitor::YVObjectVisitor(const YVObjectVisitor& other) = default;
YVObjectVisitor::~YVObjectVisitor() = default;
// Lets an app implement visit alone; the adapter hands this 0 to the walk unchanged.
int YVObjectVisitor::visitDone(YVObject) { return 0; }

}  // namespace YV_1_1
