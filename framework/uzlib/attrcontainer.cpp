#include "uzlib/attrcontainer.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(AttrContainer, L"AttrContainer", Observer, frameworkModule())

unsigned CustomAttributeList::firstToken() const noexcept { return owner_.getNumClassAttributes(); }

AttrContainer::AttrContainer(CreateType type, const AttrContainer* source) : Observer(type, source) {}

AttrContainer::~AttrContainer() {
  // Attributes that live on (held elsewhere) must not point at a gone container.
  for (auto& s : classAttrs_)
    if (s.attribute) unbind(s.attribute.get());
  if (custom_) {
    for (auto& e : custom_->entries_) unbind(e.attribute.get());
    delete custom_;
    custom_ = nullptr;
  }
}

const Observer* AttrContainer::inqObserver(const String& name) const { return getAttribute(name); }

Attribute* AttrContainer::getAttribute(const String& name) const { return getAttribute(getAttrToken(name)); }

Attribute* AttrContainer::getAttribute(unsigned token) const {
  if (token < classAttrs_.size()) return classAttrs_[token].attribute.get();
  if (custom_) return custom_->at(token - getNumClassAttributes());
  return nullptr;
}

template <class Match>
unsigned AttrContainer::findToken(Match match) const {
  for (std::size_t i = 0; i < classAttrs_.size(); ++i)
    if (match(classAttrs_[i])) return static_cast<unsigned>(i);
  if (custom_)
    for (unsigned k = 0; k < custom_->size(); ++k)
      if (match(custom_->entries_[k])) return custom_->firstToken() + k;
  return NoToken;
}

unsigned AttrContainer::getAttrToken(const String& name) const {
  if (name.isEmpty()) return NoToken;
  // An empty class slot has no name.
  return findToken([&](const Slot& s) { return s.attribute && s.name.compareEquality(name); });
}

unsigned AttrContainer::getAttrToken(const Attribute* attribute) const {
  if (!attribute) return NoToken;
  return findToken([&](const Slot& s) { return s.attribute.get() == attribute; });
}

String AttrContainer::getAttrName(unsigned token) const {
  if (token < classAttrs_.size()) return classAttrs_[token].attribute ? classAttrs_[token].name : String::NIL;
  if (custom_) return custom_->nameAt(token - getNumClassAttributes());
  return String::NIL;
}

AttrContainer* AttrContainer::getField(unsigned /*token*/) const { return nullptr; }

unsigned AttrContainer::getNumAttributes() const noexcept {
  return getNumClassAttributes() + (custom_ ? custom_->size() : 0u);
}

bool AttrContainer::acceptable(const Attribute* attribute, const String& name) const {
  return attribute && !name.isEmpty() && attribute->location_ == nullptr && getAttrToken(name) == NoToken;
}

void AttrContainer::bind(Attribute* attribute) {
  attribute->location_ = this;
  attribute->setLocation(this);
}

void AttrContainer::unbind(Attribute* attribute) {
  if (attribute->location_ != this) return;
  attribute->location_ = nullptr;
  attribute->setLocation(nullptr);
}

bool AttrContainer::addAttribute(Attribute* attribute, const String& name) {
  if (!acceptable(attribute, name)) return false;
  if (!custom_) custom_ = new CustomAttributeList(*this);
  custom_->entries_.push_back({name, SmartPtr<Attribute>(attribute)});
  bind(attribute);
  return true;
}

bool AttrContainer::rmAttribute(const String& name) {
  if (!custom_ || name.isEmpty()) return false;
  auto& entries = custom_->entries_;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->name.compareEquality(name)) continue;
    SmartPtr<Attribute> gone = std::move(it->attribute);
    entries.erase(it);
    unbind(gone.get());
    return true;  // `gone` is released after the list is consistent again
  }
  return false;
}

unsigned AttrContainer::declareAttribute(const String& name, Attribute* attribute) {
  const unsigned token = getNumClassAttributes();
  return declareAttributeAt(token, name, attribute) ? token : NoToken;
}

bool AttrContainer::declareAttributeAt(unsigned token, const String& name, Attribute* attribute) {
  if (token >= MaxClassAttributes || !acceptable(attribute, name)) return false;
  // Class slots come before the custom list; they are declared while the class is built.
  if (custom_ && custom_->size() > 0) return false;
  if (token < classAttrs_.size() && classAttrs_[token].attribute) return false;
  if (token >= classAttrs_.size()) classAttrs_.resize(static_cast<std::size_t>(token) + 1);
  classAttrs_[token] = Slot{name, SmartPtr<Attribute>(attribute)};
  bind(attribute);
  return true;
}

}  // namespace uZv7m5p1i3199t0
