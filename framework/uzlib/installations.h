#pragma once
// The host's installation record: which apps are installed and which are active. The host
// application object holds an Installations object as its field 7 (AppInterface::
// InstallationsField); its getCurrentInstallation gives the record of this installation,
// whose attribute 1 (installedApps) and attribute 2 (activeApps) are sets of app names.
// The sets are written under AllocMainAll and read under AllocMain; they live in memory for
// the life of the record.
#include <set>

#include "platform/export.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/attribute.h"
#include "uzlib/lockedvalue.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

// An attribute whose value is a set of names. Its text form is the vector form of
// strings: "{ "a" "b" } ".
class UZ_API StringSetAttr : public Attribute {
  UZ_DECLARE_CLASS()
 public:
  using value_type = std::set<String>;

  explicit StringSetAttr(CreateType type = CreateNew, const Attribute* source = nullptr);
  ~StringSetAttr() override;

  // The set that holds the value and is changed in place: the own one, or while a cached
  // attribute is pending and a CachedAttributeInfo with a StringSetAttr is attached, the
  // cached attribute's.
  value_type& valueHolder();
  const value_type& valueHolder() const { return const_cast<StringSetAttr*>(this)->valueHolder(); }

  Attribute* duplicateAttr(CreateType type, const void* kindSelector) const override;
  Attribute& operator=(const Attribute& source) override;
  // Reads the text form; text that is not one leaves the value as it was.
  void assignFrom(const String& text, Observer* changer, void* data) override;
  String valueToString() const override;
  // The sets are not part of a model stream; nothing is read.
  void readValueFrom(std::istream& is, ReadContextBase* ctx) override;

 private:
  value_type value_;
};

// The record of one installation: a "name" attribute (token 0) and the two sets.
class UZ_API InstallationRecord : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  static constexpr unsigned NameToken = 0;
  static constexpr unsigned InstalledAppsToken = 1;
  static constexpr unsigned ActiveAppsToken = 2;

  InstallationRecord();
  ~InstallationRecord() override;

  // The set attribute at token (1 or 2), or null.
  StringSetAttr* appSet(unsigned token) const;
};

class UZ_API Installations : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  // With a new, empty record as the current installation.
  Installations();
  ~Installations() override;

  // Hands out the current installation's record (cleared first); 0 on success, 1 when
  // there is none.
  virtual int getCurrentInstallation(SmartPtr<AttrContainer>& record);
  // Replaces the current record (null: none).
  void setCurrentInstallation(const SmartPtr<AttrContainer>& record);

 private:
  LockedValue<SmartPtr<AttrContainer>> current_;
};

}  // namespace uZv7m5p1i3199t0
