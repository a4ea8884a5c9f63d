/*
 * Builds the model's object tree and walks it: a parent holds counted references to its children,
 * and each child points back with a plain pointer that addChild, rmChild and the parent's
 * destructor keep in step. Two depth-first walks follow the same level rules, one collecting
 * objects by class, the other driving a visitor that can stop it. The root object at the top adds
 * the user's selections and a change notice, a text attribute whose setting carries the news to
 * observers.
 */
#include "uzlib/object.h"

#include <algorithm>

#include "attributes/attr.h"
#include "uzlib/attrstrings.h"
#include "uzlib/selection.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

// Made by the class factory (ModelContext::runFieldFactory).
UZ_IMPLEMENT_CLASS_EX(Object, L"Object", AttrContainer::Class(), frameworkModule(), new Object())

Object::Object(CreateType type, const Object* source) : AttrContainer(type, source) {
  declareAttributeAt(NameToken, L"name", new Attr<String>(CreateNew, nullptr));
  declareAttributeAt(IdToken, L"id", new Attr<String>(CreateNew, nullptr));
}

String Object::getName() { return attrStringValue(getAttribute(NameToken)); }

void Object::setName(const String& name) {
  if (auto* attr = dynamic_cast<Attr<String>*>(getAttribute(NameToken))) attr->setValue(name, nullptr, nullptr);
}

const Mat4d<double>& Object::calcTrafoTo(const Object*) const {
  static constexpr Mat4d<double> kIdentity(1);
  return kIdentity;
}

void Object::classTypeVisitor(CreateObjList& list, const uZClass* cls, int recursive) {
  visit(list, cls, recursive, 0);
}

void Object::visit(CreateObjList& list, const uZClass* cls, int recursive, int level) {
  // Cuts off a whole subtree that is too deep. With firstLevel_ 1 and maxLevel_ 1 the starting
  // object fails the test below, its children are tested by class, and its grandchildren return
  // here.
  if (list.maxLevel_ >= 0 && level > list.maxLevel_) return;
  if (level >= list.firstLevel_ && cls != nullptr && getClassType()->isDerivedFrom(cls))
    list.objects_.emplace_back(this);
  // With recursive 0, level 0 still passes, so the children are visited, but each child stops
  // before its own.
  if (recursive == 0 && level > 0) return;
  for (const auto& child : children_) child->visit(list, cls, recursive, level + 1);
}

int Object::structureVisitor(ObjectVisitor& visitor, int recursive) { return walk(visitor, recursive, 0); }

int Object::walk(ObjectVisitor& visitor, int recursive, unsigned level) {
  if (level > visitor.getMaxLevel()) return 0;
  const bool reported = level >= visitor.getFirstLevel();
  if (reported) {
    visitor.setHierLevel(level);
    // A result other than 0 leaves at once, so visitDone is called neither for this object nor for
    // those above it.
    if (const int r = visitor.visit(this)) return r;
  }
  if (recursive != 0 || level == 0) {
    // The walk's own references: a visitor may take objects out of the tree.
    const std::vector<SmartPtr<Object>> children = children_;
    for (const auto& child : children)
      if (const int r = child->walk(visitor, recursive, level + 1)) return r;
  }
  if (!reported) return 0;
  // The children's walks left their own levels in the visitor, so this object's level is set again
  // before visitDone.
  visitor.setHierLevel(level);
  return visitor.visitDone(this);
}

ObjectVisitor::~ObjectVisitor() = default;

FindObject::FindObject(const String& name, unsigned firstLevel, unsigned maxLevel)
    : ObjectVisitor(firstLevel, maxLevel), name_(name) {}

int FindObject::visit(Object* object) {
  if (!object->getName().compareEquality(name_)) return 0;
  match_ = SmartPtr<Object>(object);
  return 1;  // the first match ends the walk
}

Object::~Object() {
  // A child can outlive its parent through other references; its back pointer would then dangle
  // and make addChild refuse it.
  for (auto& child : children_) child->parent_ = nullptr;
}

bool Object::addChild(const SmartPtr<Object>& child) {
  if (!child || child->parent_ != nullptr) return false;
  // Neither this object nor one above it: the tree would become a cycle of references.
  for (const Object* o = this; o != nullptr; o = o->parent_)
    if (o == child.get()) return false;
  child->parent_ = this;
  children_.push_back(child);
  return true;
}

bool Object::addChild(Object* child, int) { return addChild(SmartPtr<Object>(child)); }

void Object::remove(Observer*) {
  // The parent's reference may be the last one, so this object may be gone when rmChild returns;
  // nothing may touch it afterwards.
  if (Object* parent = parent_) parent->rmChild(this);
}

UZ_IMPLEMENT_CLASS(Picture, L"Picture", Object, frameworkModule())

Picture::Picture(CreateType type, const Picture* source) : Object(type, source) {}
Picture::~Picture() = default;

RootObject* Object::findRoot() const {
  const Object* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return top->getClassType()->isDerivedFrom(RootObject::Class()) ? static_cast<RootObject*>(const_cast<Object*>(top))
                                                                 : nullptr;
}

bool Object::rmChild(Object* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return false;
  // Moved out first, so the object survives the erase and its parent_ can still be cleared; this
  // reference is dropped on return.
  SmartPtr<Object> removed = std::move(*it);
  children_.erase(it);
  removed->parent_ = nullptr;
  return true;
}

Object* Object::getChild(std::size_t index) const noexcept {
  return index < children_.size() ? children_[index].get() : nullptr;
}

UZ_IMPLEMENT_CLASS(RootObject, L"RootObject", Object, frameworkModule())

RootObject::RootObject(CreateType type, const RootObject* source) : Object(type, source) {
  // Token 2 equals Object::FirstFreeToken, the first one the base constructor leaves free; the two
  // constants must stay in step.
  declareAttributeAt(ChangeNoticeToken, L"changeNotice", new Attr<String>(CreateNew, nullptr));
}

RootObject::~RootObject() = default;

SmartPtr<PtSelectionFormula> RootObject::getCurrentSelectionFormula() const { return currentSelection_; }

void RootObject::setCurrentSelectionFormula(SmartPtr<PtSelectionFormula> formula) {
  currentSelection_ = std::move(formula);
}

void RootObject::selectObjects(std::vector<SmartPtr<Object>> objects) {
  // The selection is replaced before the notice goes out, so observers that react to it read the
  // new one.
  selection_.set(std::move(objects));
  announceChange(AttrStrings::ObjectSelectionChanged);
}

void RootObject::announceChange(unsigned attrStringToken) {
  if (auto* notice = dynamic_cast<Attr<String>*>(getAttribute(ChangeNoticeToken)))
    notice->setValue(AttrStrings::text(attrStringToken), nullptr, nullptr);
}

}  // namespace uZv7m5p1i3199t0
