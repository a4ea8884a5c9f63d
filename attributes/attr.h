#pragma once
// The typed attributes of the framework: Attr<T> owns one value of type T through its
// holder AttrVal<T>; CustAttr<T> is an Attr<T> added to a container at run time and
// remembers that container; NewValueInfo<T> carries a proposed value to the observers that
// may refuse a change.
//
// One instance exists for each value type of attributes/attrvaluetypes.h, compiled into the
// framework library; the templates are never instantiated elsewhere (extern template below),
// so a value type that is not in the list fails to link.
#include <cstddef>
#include <iosfwd>

#include "attributes/attrvaluetypes.h"
#include "platform/export.h"
#include "uzlib/attribute.h"
#include "uzlib/modelstream.h"
#include "uzlib/notifyinfos.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class AttrContainer;

// The value holder of one attribute.
template <class T>
class UZ_API AttrVal {
 public:
  // The default value of T (a String shares the body of String::EMPTY).
  AttrVal();
  AttrVal(const AttrVal& other);
  AttrVal& operator=(const AttrVal&) = delete;
  virtual ~AttrVal();
  virtual AttrVal* clone() const;
  // Location hooks: no value type here stores a location.
  virtual AttrContainer* getLocation(unsigned index) const;
  virtual bool setLocation(AttrContainer* owner);

  T value;
};

template <class T>
class UZ_API NewValueInfo : public NewValueInfoBase {
 public:
  struct ClassCreator;
  static const uZClass* Class();
  const uZClass* getClassType() const override;

  // Holds a copy of *proposed (a default value when null).
  explicit NewValueInfo(const T* proposed);
  ~NewValueInfo() override;

  T value;
};

template <class T>
class UZ_API Attr : public Attribute {
 public:
  using value_type = T;

  struct ClassCreator;
  static const uZClass* Class();
  const uZClass* getClassType() const override;

  // With a source, the new attribute takes the source's value: copied from an Attr<T>,
  // read from the source's text otherwise. No observer is told.
  Attr(BaseNode::CreateType type, const Attribute* source);
  Attr(const Attr&) = delete;
  // Copies the value as the virtual assignment does (never the holder).
  Attr& operator=(const Attr& other) {
    assignValueOf(other);
    return *this;
  }
  ~Attr() override;

  // Allocation of Attr<T> and CustAttr<T>: creating one clears the thread's noDelete byte;
  // releasing one on a thread whose noDelete byte is set leaves its memory to whoever set
  // the byte.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;

  void notifyToChangeObservers(Observer* other) override;
  void notifyChangedObservers(Observer* other) override;
  int readFrom(std::istream& is, ReadContextBase* ctx) override;
  int writeTo(std::ostream& os, WriteContextBase* ctx) override;
  // kindSelector not null: a plain Attr<T>; null: a CustAttr<T>. Type 3 builds it without
  // a source (default value).
  Attribute* duplicateAttr(BaseNode::CreateType type, const void* kindSelector) const override;
  Attribute& operator=(const Attribute& source) override;
  bool operator==(const Attribute& other) const override;
  void touch(Observer* changer, void* data) override;
  void assignFrom(const String& text, Observer* changer, void* data) override;
  String valueToString() const override;
  void readValueFrom(std::istream& is, ReadContextBase* ctx) override;
  AttrContainer* getLocation(unsigned index) const override;
  bool setLocation(AttrContainer* owner) override;
  // The change with veto and notification. A refusal is silent here; trySetValue reports it.
  virtual void setValue(const T& value, Observer* changer, void* data);
  // The change without veto and without modified listeners.
  virtual void setValueUnchecked(const T& value, Observer* changer, void* data);

  // Runs the virtual setValue and tells whether the change went through: false when a
  // to-change observer refused it (the stored value is then unchanged).
  bool trySetValue(const T& value, Observer* changer, void* data);

  // The holder values are read through: the own one, or while a cached attribute is
  // pending for this attribute, the cached attribute's.
  AttrVal<T>* valueHolder() const;
  // The value of attribute, or T's default (built once) for null.
  static const T& valueOrDefault(const Attr* attribute);
  // The veto check; true means allowed.
  bool checkToChange(const T& value, Observer* changer, void* data);
  void discardPendingCachedAttribute();
  void restorePendingCachedAttribute();

 protected:
  AttrVal<T>* holder;

 private:
  void assignValueOf(const Attribute& source);
};

template <class T>
class UZ_API CustAttr : public Attr<T> {
 public:
  CustAttr(BaseNode::CreateType type, const Attribute* source);
  // Copies the value only (the owner stays).
  CustAttr& operator=(const CustAttr& other) {
    Attr<T>::operator=(other);
    return *this;
  }
  ~CustAttr() override;
  // The stored owner, whatever the index.
  AttrContainer* getLocation(unsigned index) const override;
  // Stores the owner (null included); true.
  bool setLocation(AttrContainer* owner) override;

 private:
  AttrContainer* owner;
};

// The value of a String attribute through its holder; String::EMPTY for null (and for an
// attribute that is not an Attr<String>).
UZ_API const String& attrStringValue(const Attribute* attribute);

#define YV_ATTR_EXTERN(T, NAME)                    \
  extern template class UZ_API AttrVal<T>;         \
  extern template class UZ_API NewValueInfo<T>;    \
  extern template class UZ_API Attr<T>;            \
  extern template class UZ_API CustAttr<T>;
YV_ATTR_VALUE_TYPES(YV_ATTR_EXTERN)
YV_ATTR_EXTRA_VALUE_TYPES(YV_ATTR_EXTERN)
#undef YV_ATTR_EXTERN

}  // namespace uZv7m5p1i3199t0
