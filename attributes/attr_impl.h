#pragma once
// Member definitions of the typed attribute templates. Included only by the source files
// that instantiate them (attr_instances*.cpp).
#include <iomanip>
#include <istream>
#include <ostream>
#include <utility>

#include "attributes/attr.h"
#include "attributes/attrvalueops.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/threadlocalstorage.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

namespace attrvalue {

inline ThreadDataType* threadData() noexcept {
  ThreadLocalStorage* tls = ThreadLocalStorage::the();
  return tls ? tls->getData() : nullptr;
}

inline bool inNotifyMode() noexcept {
  const ThreadDataType* d = threadData();
  return d && d->notifyMode != 0;
}

// Merges the code of a base-class keyword into the code kept for the block: the first
// non-zero code stays, except that the two yielding codes give way to a later non-zero code.
inline int mergeCode(int kept, int code) noexcept {
  if (kept == 0) return code;
  if ((kept == kStreamUnknownKeyword || kept == kStreamYieldingNotice) && code != 0) return code;
  return kept;
}

inline bool isEndOfBlock(const String& keyword) noexcept {
  return keyword.length() == 1 && keyword.at(0) == ModelFormat::END_OF_BLOCK;
}

// The attribute as an Attr<T> (a CustAttr<T> is one), or null: its class must derive from
// Attr<T>'s.
template <class T>
const Attr<T>* typedAttr(const Attribute* attribute) {
  if (!attribute || !attribute->getClassType()->isDerivedFrom(Attr<T>::Class())) return nullptr;
  return dynamic_cast<const Attr<T>*>(attribute);
}

// The cached attribute that a CachedAttributeInfo carries, when it is an Attr<T>. One of
// another class has no holder for an Attr<T>.
template <class T>
const Attr<T>* cachedAttr(const ObserverInfo& info) {
  return typedAttr<T>(static_cast<const CachedAttributeInfo&>(info).getCachedAttribute().get());
}

}  // namespace attrvalue

// ---------------------------------------------------------------------------------------
// AttrVal

template <class T>
AttrVal<T>::AttrVal() : value(attrvalue::defaultValue<T>()) {}

template <class T>
AttrVal<T>::AttrVal(const AttrVal& other) : value(other.value) {}

template <class T>
AttrVal<T>::~AttrVal() = default;

template <class T>
AttrVal<T>* AttrVal<T>::clone() const {
  return new AttrVal(*this);
}

template <class T>
AttrContainer* AttrVal<T>::getLocation(unsigned) const {
  return nullptr;
}

template <class T>
bool AttrVal<T>::setLocation(AttrContainer*) {
  return false;
}

// ---------------------------------------------------------------------------------------
// NewValueInfo

UZ_IMPLEMENT_TEMPLATE_CLASS(template <class T>, NewValueInfo<T>, AttrValueTypeName<T>::infoClassName,
                            NewValueInfoBase::Class(), frameworkModule())

template <class T>
NewValueInfo<T>::NewValueInfo(const T* proposed) : value() {
  if (proposed) value = *proposed;
}

template <class T>
NewValueInfo<T>::~NewValueInfo() = default;

// ---------------------------------------------------------------------------------------
// Attr: construction, memory, class

UZ_IMPLEMENT_TEMPLATE_CLASS(template <class T>, Attr<T>, AttrValueTypeName<T>::attrClassName, Attribute::Class(),
                            frameworkModule())

template <class T>
Attr<T>::Attr(BaseNode::CreateType type, const Attribute* source) : Attribute(type, source), holder(new AttrVal<T>()) {
  if (!source) return;
  try {
    assignValueOf(*source);  // always this class's assignment, also while a CustAttr is built
  } catch (...) {
    delete holder;
    holder = nullptr;
    throw;
  }
}

template <class T>
Attr<T>::~Attr() {
  delete holder;
  holder = nullptr;
}

template <class T>
void* Attr<T>::operator new(std::size_t size) {
  if (ThreadDataType* d = attrvalue::threadData()) d->noDelete = 0;
  return ::operator new(size);
}

template <class T>
void Attr<T>::operator delete(void* memory, std::size_t) noexcept {
  const ThreadDataType* d = attrvalue::threadData();
  if (d && d->noDelete != 0) return;  // the memory stays with whoever set the byte
  ::operator delete(memory);
}

template <class T>
void Attr<T>::notifyToChangeObservers(Observer* other) {
  if (ParamsEx* p = getParams()) notifySequence(other, p->toChange, NotifyKind::ToChange);
}

template <class T>
void Attr<T>::notifyChangedObservers(Observer* other) {
  if (ParamsEx* p = getParams()) notifySequence(other, p->changed, NotifyKind::Changed);
}

// ---------------------------------------------------------------------------------------
// Value access, duplication and location

template <class T>
AttrVal<T>* Attr<T>::valueHolder() const {
  if (!Attribute::isCachedAttributePending()) return holder;
  // The info, held by this attribute, keeps the cached attribute alive.
  const SmartPtr<ObserverInfo>& info = lookupNotifyInfo(CachedAttributeInfo::Class());
  const Attr<T>* c = info ? attrvalue::cachedAttr<T>(*info) : nullptr;
  return c ? c->holder : holder;
}

template <class T>
const T& Attr<T>::valueOrDefault(const Attr* attribute) {
  if (attribute) return attribute->valueHolder()->value;
  static const T defaultValue = attrvalue::defaultValue<T>();
  return defaultValue;
}

// GCC pairs the inlined global allocation inside the class-level operator new with the
// class-level operator delete of a failed construction and calls them mismatched; they are
// the matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
template <class T>
Attribute* Attr<T>::duplicateAttr(BaseNode::CreateType type, const void* kindSelector) const {
  const Attribute* source = type == Attribute::CreateWithoutSource ? nullptr : this;
  if (kindSelector) return new Attr<T>(type, source);
  return new CustAttr<T>(type, source);
}
#pragma GCC diagnostic pop

template <class T>
AttrContainer* Attr<T>::getLocation(unsigned index) const {
  if (AttrContainer* c = holder->getLocation(index)) return c;
  return Attribute::getLocation(index);
}

template <class T>
bool Attr<T>::setLocation(AttrContainer* owner) {
  return holder->setLocation(owner);
}

template <class T>
CustAttr<T>::CustAttr(BaseNode::CreateType type, const Attribute* source) : Attr<T>(type, source), owner(nullptr) {
  if (source) owner = source->getLocation(0xFFFFFFFFu);
}

template <class T>
CustAttr<T>::~CustAttr() = default;

template <class T>
AttrContainer* CustAttr<T>::getLocation(unsigned) const {
  return owner;
}

template <class T>
bool CustAttr<T>::setLocation(AttrContainer* newOwner) {
  owner = newOwner;
  return true;
}

// ---------------------------------------------------------------------------------------
// Assignment and comparison

template <class T>
void Attr<T>::assignValueOf(const Attribute& source) {
  if (const Attr<T>* typed = attrvalue::typedAttr<T>(&source)) {
    AttrVal<T>* from = typed->valueHolder();
    AttrVal<T>* to = valueHolder();
    if (from != to) to->value = from->value;
    return;
  }
  String text = source.valueToString();
  attrvalue::readText(text, valueHolder()->value);
}

template <class T>
Attribute& Attr<T>::operator=(const Attribute& source) {
  assignValueOf(source);
  return *this;
}

template <class T>
bool Attr<T>::operator==(const Attribute& other) const {
  const Attr<T>* typed = attrvalue::typedAttr<T>(&other);
  return typed && attrvalue::equal(valueHolder()->value, typed->valueHolder()->value);
}

// ---------------------------------------------------------------------------------------
// Change protocol

template <class T>
bool Attr<T>::checkToChange(const T& value, Observer* changer, void* data) {
  setLastChangeRefused(false);
  const ParamsEx* p = getParams();
  if (!p || !(p->flags & ParamsEx::ToChangeEnabled) || p->toChange.empty()) return true;
  addNotifyInfo(SmartPtr<ObserverInfo>(new NewValueInfo<T>(&value)));
  Attribute::preTouch(changer, data);
  if (findNotifyInfo<InfoFailed>()) {
    removeNotifyInfos(false);
    setLastChangeRefused(true);
    return false;
  }
  return true;
}

template <class T>
void Attr<T>::discardPendingCachedAttribute() {
  if (!Attribute::isCachedAttributePending()) return;
  const SmartPtr<ObserverInfo> info = lookupNotifyInfo(CachedAttributeInfo::Class());
  if (!info) return;  // pending for another attribute
  Attribute::setIsCachedAttributePending(false);
  removeNotifyInfo(info.get(), true);
}

template <class T>
void Attr<T>::restorePendingCachedAttribute() {
  if (!Attribute::isCachedAttributePending()) return;
  const SmartPtr<ObserverInfo> info = lookupNotifyInfo(CachedAttributeInfo::Class());
  if (!info) return;
  if (const Attr<T>* c = attrvalue::cachedAttr<T>(*info); c && c->holder != holder) holder->value = c->holder->value;
  Attribute::setIsCachedAttributePending(false);
  removeNotifyInfo(info.get(), true);
}

template <class T>
void Attr<T>::setValue(const T& value, Observer* changer, void* data) {
  // The value may live in the pending cached attribute that the discard drops: its info (and
  // with it the cached attribute) is kept until the value is stored.
  SmartPtr<ObserverInfo> keepCached;
  if (attrvalue::inNotifyMode()) {
    if (!Attribute::isObservingBlocked() && !checkToChange(value, changer, data)) return;
    if (Attribute::isCachedAttributePending()) keepCached = lookupNotifyInfo(CachedAttributeInfo::Class());
    discardPendingCachedAttribute();
    if (Attribute::isObservingBlocked()) {
      holder->value = value;
      return;
    }
  } else if (!checkToChange(value, changer, data)) {
    return;
  }
  if (!(getAttrFlags() & Attribute::NoModifiedListeners) && Attribute::isAnyModifiedListenerExisting() &&
      !attrvalue::equal(holder->value, value))
    informModifiedListeners(changer, data);
  holder->value = value;
  Attribute::touch(changer, data);
}

template <class T>
void Attr<T>::setValueUnchecked(const T& value, Observer* changer, void* data) {
  Attribute::preTouch(changer, data);
  valueHolder()->value = value;
  this->touch(changer, data);
}

template <class T>
bool Attr<T>::trySetValue(const T& value, Observer* changer, void* data) {
  setLastChangeRefused(false);
  this->setValue(value, changer, data);
  return !lastChangeRefused();
}

template <class T>
void Attr<T>::touch(Observer* changer, void* data) {
  if (!attrvalue::inNotifyMode()) {
    Attribute::touch(changer, data);
    return;
  }
  restorePendingCachedAttribute();
  if (Attribute::isObservingBlocked()) return;
  Attribute::touch(changer, data);
}

// ---------------------------------------------------------------------------------------
// Text form

template <class T>
String Attr<T>::valueToString() const {
  if constexpr (std::is_same_v<T, String>) {
    return valueHolder()->value;  // the value itself: no quotes, no escapes
  } else {
    String text;
    attrvalue::appendText(text, valueHolder()->value);
    return text;
  }
}

template <class T>
void Attr<T>::assignFrom(const String& text, Observer* changer, void* data) {
  String work(text);
  Attribute::preTouch(changer, data);
  discardPendingCachedAttribute();
  attrvalue::readText(work, holder->value);
  this->touch(changer, data);
}

// ---------------------------------------------------------------------------------------
// Model stream

template <class T>
int Attr<T>::readFrom(std::istream& is, ReadContextBase* ctx) {
  ReadFromScope scope(&is, ctx);
  ModelInFormat* imf = scope.getImf();
  ReadContextBase* rc = scope.getReadContext();
  if (!imf->started()) imf->nextKeyword();  // a fresh reader: the block starts here
  int kept = 0;
  bool valueSeen = false;
  bool anyKeyword = false;
  for (;;) {
    const String keyword = imf->getKeyword();
    if (keyword.isNull() || attrvalue::isEndOfBlock(keyword)) break;
    anyKeyword = true;
    if (Attribute::keyTable.keyToToken(keyword) == Attribute::ValueToken) {
      this->readValueFrom(is, rc);
      valueSeen = true;
    } else {
      const int code = Attribute::readFrom(is, rc);
      if (failureCode(code) != 0) return code;
      kept = attrvalue::mergeCode(kept, code);
    }
    imf->nextKeyword();
  }
  if (!valueSeen) valueHolder()->value = attrvalue::defaultValue<T>();
  const String& last = imf->getKeyword();
  if (attrvalue::isEndOfBlock(last)) imf->setPropagateKeyword(last);
  // The default a failed or empty input leaves is not what the input said: no success then.
  if (is.fail() || (last.isNull() && !anyKeyword)) return kStreamReadFailed;
  return kept;
}

template <class T>
void Attr<T>::readValueFrom(std::istream& is, ReadContextBase* ctx) {
  ReadFromScope scope(&is, ctx);
  DataInFormat<T> in(is, scope.getReadContext()->getFormat());
  valueHolder()->value = std::move(in.get());
}

template <class T>
int Attr<T>::writeTo(std::ostream& os, WriteContextBase* ctx) {
  if (!ctx) return kStreamNoWriteContext;
  WriteToScope scope(&os, ctx);
  WriteContextBase* wc = scope.getWriteContext();
  const ModelFormat::Format format = wc->getFormat();
  if (format == ModelFormat::VALUE_ONLY) {
    os << std::setprecision(8);
    DataOutFormat<T>(os, format).put(valueHolder()->value);
  } else if (wc->writeDefaultValues() || !attrvalue::isDefault(valueHolder()->value)) {
    ModelOutFormat* mof = scope.getMof();
    mof->startValue(Attribute::keyTable.tokenToKey(Attribute::ValueToken));
    os << std::setprecision(8);
    DataOutFormat<T>(os, format).put(valueHolder()->value);
    mof->endValue();
  }
  return os.good() ? Attribute::writeTo(os, wc) : kStreamWriteNotGood;
}

// The one instance of each template for a value type. Each attr_instances*.cpp expands it
// over one part of the value type list.
#define YV_ATTR_INSTANCE(T, NAME) \
  template class AttrVal<T>;      \
  template class NewValueInfo<T>; \
  template class Attr<T>;         \
  template class CustAttr<T>;

}  // namespace uZv7m5p1i3199t0
