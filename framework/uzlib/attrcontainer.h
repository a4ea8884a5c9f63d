#pragma once
// Framework attribute container: an observer that owns named attributes.
//
// Attributes are numbered by tokens from 0: first the attributes of the container's class
// attribute table (declared by the class, in table order; a slot may stay empty), then the
// custom attributes added at run time, in the order they were added. Names are unique in a
// container. The container holds a reference on each attribute; an attribute knows its
// container through getLocation, without holding a reference on it.
#include <vector>

#include "platform/export.h"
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

  // The attribute of that name (class or custom), or null.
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

  // The container held as field `token`, or null; a plain container has no fields.
  virtual AttrContainer* getField(unsigned token) const;

  // Adds a custom attribute under a new name. Refused (false) for a null attribute, a null
  // or empty name, a name already in use, or an attribute that another container holds.
  // On success the container keeps a reference and tells the attribute its location.
  bool addAttribute(Attribute* attribute, const String& name);
  // Removes a custom attribute (class attributes stay); false when there is none.
  bool rmAttribute(const String& name);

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

  std::vector<Slot> classAttrs_;
  CustomAttributeList* custom_ = nullptr;
};

}  // namespace uZv7m5p1i3199t0
