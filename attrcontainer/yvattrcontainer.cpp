// The handle, its copies and comparison, and the structure queries.
#include "yvattrcontainer.h"

#include "attrcontainer/attrlookup.h"
#include "attrcontainer/callframe.h"
#include "attrcontainer/typenamealiases.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "yvworkspace.h"

namespace YV_1_1 {

using Impl = YVAttrContainer::YVAttrContainerImpl;

namespace {

// The framework's class name of an API type in the workspace's model, or an impl that
// keeps no workspace when it has no context.
Impl implForNewObject(const String& typeName, const SmartPtr<YVWorkspace>& workspace) {
  // Null passes down this chain: no workspace gives no workspace impl, and that gives no context,
  // so one test below covers all three cases.
  SmartPtr<YVWorkspace::YVWorkspaceImpl> wsImpl = workspace ? workspace->getImpl() : nullptr;
  SmartPtr<uZ::ModelContext> context = wsImpl ? wsImpl->getModelContext() : nullptr;
  if (!context) return Impl();
  // With the built-in pair, "Scan" asks the field factory for "PtSetObject"; a name without an
  // alias reaches the factory unchanged.
  const String frameworkName = theTypeNameAliases().toFrameworkTypeName(typeName);
  return Impl(context->runFieldFactory(frameworkName), wsImpl);
}

// The text of a container's UUID.
String uuidText(uZ::AttrContainer& container) { return container.getUuid().str(); }

}  // namespace

// Each constructor allocates an Impl that this handle alone owns and the destructor deletes. The
// members therefore dereference impl_ without a check; an empty handle has an Impl without a
// container, not a null impl_.
YVAttrContainer::YVAttrContainer() : impl_(new Impl()) {}
YVAttrContainer::YVAttrContainer(const YVAttrContainer& other) : impl_(new Impl(*other.impl_)) {}
YVAttrContainer::YVAttrContainer(const Impl& impl) : impl_(new Impl(impl)) {}
YVAttrContainer::YVAttrContainer(const String& typeName, SmartPtr<YVWorkspace> workspace)
    : impl_(new Impl(implForNewObject(typeName, workspace))) {}

YVAttrContainer::~YVAttrContainer() { delete impl_; }

YVAttrContainer& YVAttrContainer::operator=(const YVAttrContainer& other) {
  // If the allocation or the copy throws, impl_ still points to the old Impl and the handle is
  // unchanged.
  Impl* copy = new Impl(*other.impl_);  // first: assigning a handle to itself keeps it
  delete impl_;
  impl_ = copy;
  return *this;
}

bool YVAttrContainer::isValid() const {
  AttrCallFrame frame(*impl_);
  return frame.container() != nullptr;
}

Impl* YVAttrContainer::getAttrContainerImpl() const { return impl_; }

// Compares identity, not content: two handles are equal when they refer to the same container
// object. Two handles without a container are equal too, since both pointers are null.
bool operator==(const YVAttrContainer& a, const YVAttrContainer& b) {
  return a.impl_->getContainer().get() == b.impl_->getContainer().get();
}

bool operator!=(const YVAttrContainer& a, const YVAttrContainer& b) { return !(a == b); }

// ---- Fields ----

namespace {

// The raw pointer carries no reference of its own; callers use it only within a call during which
// the handle passed in is alive. A handle without a container yields null.
uZ::AttrContainer* frameworkContainer(const YVAttrContainer& handle) {
  return handle.getAttrContainerImpl()->getContainer().get();
}

// A handle on a field found (or null) that keeps this handle's workspace.
YVAttrContainer fieldHandle(const uZ::Observer* found, const Impl& owner) {
  // The class test must come before the static_cast, because the observer found need not be a
  // container. One of another class is treated like nothing found. The const_cast is needed
  // because the lookup result arrives as const while a handle gives write access.
  auto* field = found && found->getClassType()->isDerivedFrom(uZ::AttrContainer::Class())
                    ? const_cast<uZ::AttrContainer*>(static_cast<const uZ::AttrContainer*>(found))
                    : nullptr;
  return YVAttrContainer(Impl(field, owner.getWorkspaceImpl()));
}

}  // namespace

YV_RESULT YVAttrContainer::addField(const String& name, const YVAttrContainer& field) {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  return AttrCallFrame::result(frame.container()->addField(frameworkContainer(field), name, 16));
}

YVAttrContainer YVAttrContainer::getField(const String& name) const {
  AttrCallFrame frame(*impl_);
  // This handle has no workspace either, whereas a lookup that finds no field still returns one
  // that keeps the owner's workspace.
  if (!frame.container()) return YVAttrContainer();
  return fieldHandle(frame.container()->inqObserver(name), *impl_);
}

YVAttrContainer YVAttrContainer::getField(int index) const {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return YVAttrContainer();
  // The framework takes an unsigned index, so a negative one arrives as a very large number: -1
  // becomes 4294967295 where unsigned has 32 bits.
  return fieldHandle(frame.container()->getField(static_cast<unsigned>(index)), *impl_);
}

YV_RESULT YVAttrContainer::setField(const String& name, const YVAttrContainer& field) {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  // The name is resolved to a token first, and the framework's setField takes that token in the
  // same parameter that the overload below fills with the index. Its return value alone decides
  // the result.
  const unsigned token = frame.container()->getFieldToken(name);
  return AttrCallFrame::result(frame.container()->setField(token, frameworkContainer(field)));
}

YV_RESULT YVAttrContainer::setField(int index, const YVAttrContainer& field) {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  return AttrCallFrame::result(frame.container()->setField(static_cast<unsigned>(index), frameworkContainer(field)));
}

YV_RESULT YVAttrContainer::rmField(const String& name) {
  AttrCallFrame frame(*impl_);
  return AttrCallFrame::result(frame.container() && frame.container()->rmField(name));
}

int YVAttrContainer::getNumFields() const {
  AttrCallFrame frame(*impl_);
  // A count of 0 can mean an empty container or no container at all; isValid tells the two apart.
  return frame.container() ? static_cast<int>(frame.container()->getNumFields()) : 0;
}

// ---- Attributes ----

YV_RESULT YVAttrContainer::rmCustomAttribute(const String& name) {
  AttrCallFrame frame(*impl_);
  return AttrCallFrame::result(frame.container() && frame.container()->rmAttribute(name));
}

int YVAttrContainer::getNumAttributes() const {
  AttrCallFrame frame(*impl_);
  return frame.container() ? static_cast<int>(frame.container()->getNumAttributes()) : 0;
}

YV_RESULT YVAttrContainer::getAttributeIndex(const String& name, int& index) const {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  const unsigned token = frame.container()->getAttrToken(name);
  // Written before the outcome is known: for an unknown name the caller's index is overwritten
  // with NoToken converted to int. Without a container it keeps its old value.
  index = static_cast<int>(token);
  return AttrCallFrame::result(token != uZ::AttrContainer::NoToken);
}

YV_RESULT YVAttrContainer::getAttributeName(int index, String& name) const {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  name = frame.container()->getAttrName(static_cast<unsigned>(index));
  // Success depends on the name being non-null, so an empty but non-null name still counts as
  // found. On failure the caller's string has already been replaced by the null one.
  return AttrCallFrame::result(!name.isNull());
}

YV_RESULT YVAttrContainer::getAttributeType(const String& name, String& type) const {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  const unsigned token = frame.container()->getAttrToken(name);
  // The token is not tested here: for an unknown name, valueTypeName receives whatever
  // getAttrToken returned, and its answer becomes the result.
  return AttrCallFrame::result(attrlookup::valueTypeName(*frame.container(), static_cast<int>(token), type));
}

YV_RESULT YVAttrContainer::getAttributeType(int index, String& type) const {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return AttrCallFrame::result(false);
  return AttrCallFrame::result(attrlookup::valueTypeName(*frame.container(), index, type));
}

// ---- Identity and class ----

String YVAttrContainer::getName() const {
  AttrCallFrame frame(*impl_);
  return frame.container() ? frame.container()->getName() : String::NIL;
}

String YVAttrContainer::getTypeName() const {
  AttrCallFrame frame(*impl_);
  // Without a container the answer is EMPTY here, while getName and getUuid return NIL in that
  // case.
  if (!frame.container()) return String::EMPTY;
  const uZClass* cls = frame.container()->getClassType();
  return theTypeNameAliases().toApiTypeName(cls ? String(cls->getName()) : String::NIL);
}

bool YVAttrContainer::isKindOf(const String& typeName) const {
  const String frameworkName = theTypeNameAliases().toFrameworkTypeName(typeName);  // before the lock
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return false;
  // Walks from the object's own class up to the root, so the exact class and each base class
  // match. "Scan" is compared as "PtSetObject"; passing "PtSetObject" itself works as well,
  // because without an alias in that direction it stays as it is.
  for (const uZClass* cls = frame.container()->getClassType(); cls; cls = cls->getParent())
    if (frameworkName.compare(String(cls->getName())) == 0) return true;
  return false;
}

String YVAttrContainer::getUuid() const {
  AttrCallFrame frame(*impl_);
  if (!frame.container()) return String::NIL;
  // Three outcomes: NIL without a container, EMPTY when the container has no UUID, otherwise its
  // text. hasUuid is asked first so that this query calls the framework's getUuid only when a UUID
  // exists.
  return frame.container()->hasUuid() ? uuidText(*frame.container()) : String::EMPTY;
}

String YVAttrContainer::assignUuid() {
  AttrCallFrame frame(*impl_, AttrCallFrame::Current::Keep, AttrCallFrame::ModuleState::App);
  // Unlike the query above, this calls the framework's getUuid without asking hasUuid, so a
  // container that has no UUID yet goes through that call too.
  return frame.container() ? uuidText(*frame.container()) : String::NIL;
}

}  // namespace YV_1_1
