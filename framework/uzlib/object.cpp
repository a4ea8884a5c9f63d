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
  if (list.maxLevel_ >= 0 && level > list.maxLevel_) return;
  if (level >= list.firstLevel_ && cls != nullptr && getClassType()->isDerivedFrom(cls))
    list.objects_.emplace_back(this);
  if (recursive == 0 && level > 0) return;
  for (const auto& child : children_) child->visit(list, cls, recursive, level + 1);
}

Object::~Object() {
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

bool Object::rmChild(Object* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return false;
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
  declareAttributeAt(ChangeNoticeToken, L"changeNotice", new Attr<String>(CreateNew, nullptr));
}

RootObject::~RootObject() = default;

SmartPtr<PtSelectionFormula> RootObject::getCurrentSelectionFormula() const { return currentSelection_; }

void RootObject::setCurrentSelectionFormula(SmartPtr<PtSelectionFormula> formula) {
  currentSelection_ = std::move(formula);
}

void RootObject::announceChange(unsigned attrStringToken) {
  if (auto* notice = dynamic_cast<Attr<String>*>(getAttribute(ChangeNoticeToken)))
    notice->setValue(AttrStrings::text(attrStringToken), nullptr, nullptr);
}

}  // namespace uZv7m5p1i3199t0
