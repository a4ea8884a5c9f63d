#pragma once
// Framework attribute container: an observer that owns named attributes.
//
// Attributes are numbered by tokens from 0: first the attributes of the container's class
// attribute table (declared by the class, in table order; a slot may stay empty), then the
// custom attributes added at run time, in the order they were added. Names are unique in a
// container, across its attributes and fields. The container holds a reference on each
// attribute; an attribute knows its container through getLocation, without holding a
// reference on it.
//
// Beside its attributes a container has fields: named sub-containers, numbered by their own
// tokens from 0 in the order they were added. A field slot may be empty (null). And it has a
// UUID, created when first asked for and kept from then on (also in the model stream).
#include <iosfwd>
#include <vector>

#include "platform/export.h"
#include "uzbase/uuid.h"
#include "uzlib/attribute.h"
#include "uzlib/observer.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class AttrContainer;

// The custom attributes of a container; token of entry k = firstToken() + k.
class UZ_API CustomAttributeList {
 public:
  unsigned firstToken() const noexcept;
  unsigned size() const noexcept { return static_cast<unsigned>(entries_.size()); }
  Attribute* at(unsigned k) const noexcept { return k < entries_.size() ? entries_[k].attribute.get() : nullptr; }
  const String& nameAt(unsigned k) const noexcept { return k < entries_.size() ? entries_[k].name : String::NIL; }

 private:
  friend class AttrContainer;
  struct Entry {
    String name;
    SmartPtr<Attribute> attribute;
  };
  explicit CustomAttributeList(const AttrContainer& owner) : owner_(owner) {}

  const AttrContainer& owner_;
  std::vector<Entry> entries_;
};

class UZ_API AttrContainer : public Observer {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned NoToken = 0xFFFFFFFFu;
  // Bound of the class attribute table.
  static constexpr unsigned MaxClassAttributes = 0x10000u;

  explicit AttrContainer(CreateType type = CreateNew, const AttrContainer* source = nullptr);
  ~AttrContainer() override;

  // The attribute of that name (class or custom), else the field of that name, or null.
  const Observer* inqObserver(const String& name) const override;

  Attribute* getAttribute(const String& name) const;
  Attribute* getAttribute(unsigned token) const;
  // The token of a name or of an attribute of this container, or NoToken.
  virtual unsigned getAttrToken(const String& name) const;
  unsigned getAttrToken(const Attribute* attribute) const;
  // The name at a token, or String::NIL.
  virtual String getAttrName(unsigned token) const;
  // Class attribute slots plus custom attributes.
  unsigned getNumAttributes() const noexcept;
  unsigned getNumClassAttributes() const noexcept { return static_cast<unsigned>(classAttrs_.size()); }
  // The custom attribute list, null while the container has none.
  const CustomAttributeList* getCustomAttributes() const noexcept { return custom_; }

  // Adds a custom attribute under a new name. Refused (false) for a null attribute, a null
  // or empty name, a name already used by an attribute or a field, or an attribute that
  // another container holds.
  // On success the container keeps a reference and tells the attribute its location.
  bool addAttribute(Attribute* attribute, const String& name);
  // Removes a custom attribute (class attributes stay); false when there is none.
  bool rmAttribute(const String& name);

  // Fields. addField refuses (false) a null or empty name, a name already used by an
  // attribute or a field, and a field that is this container or holds it (a cycle of
  // references); a null field is an empty slot. The flags are kept for the call shape.
  bool addField(AttrContainer* field, const String& name, int flags);
  // The field at a token (null for an empty slot or a token out of range). Virtual: a
  // derived class may answer for a field it keeps itself (the host's installation record).
  virtual AttrContainer* getField(unsigned token) const;
  // Replaces the field at a token; false for a token out of range or a cycle as above.
  bool setField(unsigned token, AttrContainer* field);
  // Removes the field slot of that name (later tokens move down by one); false when none.
  bool rmField(const String& name);
  virtual unsigned getFieldToken(const String& name) const;
  String getFieldName(unsigned token) const;
  // The number of field slots; 0 also while the container has no field list.
  unsigned getNumFields() const noexcept { return fields_ ? static_cast<unsigned>(fields_->size()) : 0u; }

  // UUID: hasUuid is true once one was created (getUuid) or read from a stream.
  virtual bool hasUuid() const;
  // The container's UUID, created on the first call.
  const Uuid& getUuid();
  // Gives the container a UUID it had before (read back from a file).
  void setUuid(const Uuid& uuid);

  // Copies a source's state to this container: the value of each class attribute that both
  // have under one name (through the attributes' assignment), a copy of each custom
  // attribute the source has (replacing a custom attribute of the same name, skipping a
  // name taken by a class attribute or a field), and a copy of each field of the source
  // (made through the class factory and copied in turn; replacing a field of the same name).
  // The UUID is not copied: the copy is another container. 0, or 1 for a null source or
  // this container itself.
  int copyFrom(const Observer* source) override;

  // Stream form (docs/attrcontainer.md): the UUID when there is one, then the attributes
  // (class attributes by name, custom ones with their class to create them again), then
  // the fields (each with its class, made through the class factory when read). Reading
  // runs to the end of the block (or of the input) and hands the "}" back. Containers nested
  // in fields more than 256 deep are refused (kStreamReadFailed, the stream failed).
  int readFrom(std::istream& is, ReadContextBase* ctx) override;
  int writeTo(std::ostream& os, WriteContextBase* ctx) override;

  // The class factory: a new container of the registered class of that name, made by the
  // class descriptor's create; null for an unknown name, a class whose instances are not
  // made through its descriptor, and a class that is no attribute container.
  static AttrContainer* createByClassName(const String& className);

 protected:
  // Fills the next slot of the class attribute table (for the constructors of derived
  // classes); returns its token, or NoToken when refused as addAttribute refuses.
  unsigned declareAttribute(const String& name, Attribute* attribute);
  // Fills the slot at a given token, leaving empty slots before it.
  bool declareAttributeAt(unsigned token, const String& name, Attribute* attribute);

 private:
  // A class attribute slot has the form of a custom attribute entry (its attribute may be null).
  using Slot = CustomAttributeList::Entry;
  // The token of the first class slot or custom entry that matches, or NoToken.
  template <class Match>
  unsigned findToken(Match match) const;
  bool acceptable(const Attribute* attribute, const String& name) const;
  void bind(Attribute* attribute);
  void unbind(Attribute* attribute);

  struct Field {
    String name;
    SmartPtr<AttrContainer> container;
  };
  bool holds(const AttrContainer* other) const;
  int readCustomBlock(std::istream& is, ReadContextBase* ctx);
  int readClassBlock(std::istream& is, ReadContextBase* ctx);
  int readFieldBlock(std::istream& is, ReadContextBase* ctx);
  void copyFieldsFrom(const AttrContainer& source);

  std::vector<Slot> classAttrs_;
  CustomAttributeList* custom_ = nullptr;
  std::vector<Field>* fields_ = nullptr;
  Uuid uuid_;
  bool hasUuid_ = false;
};

}  // namespace uZv7m5p1i3199t0
