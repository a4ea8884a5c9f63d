#pragma once
// Framework attribute: an observer that owns one typed value (the typed classes Attr<T>
// derive from it), and the framework-wide states the change protocol consults.
#include <atomic>
#include <iosfwd>

#include "platform/export.h"
#include "uzbase/keytable.h"
#include "uzlib/notifyinfos.h"
#include "uzlib/observer.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class AttrContainer;
class Attribute;

// Told before a change that alters an attribute's value is stored; the attribute still
// holds the old value during the call.
class UZ_API ModifiedListener {
 public:
  virtual ~ModifiedListener();
  virtual void attributeModified(Attribute& attribute, Observer* changer, void* data) = 0;
};

class UZ_API Attribute : public Observer {
  UZ_DECLARE_CLASS()
 public:
  // Attribute flag: changes of this attribute are kept away from the modified listeners.
  static constexpr unsigned NoModifiedListeners = 4;
  // Creation type that builds an attribute without taking anything from a source.
  static constexpr CreateType CreateWithoutSource = static_cast<CreateType>(3);
  // Token of the value keyword in keyTable.
  static constexpr int ValueToken = 3;
  static const KeyTable keyTable;

  Attribute(CreateType type, const Attribute* source);
  Attribute(const Attribute&) = delete;
  ~Attribute() override;

  // Observer operations.
  String getName() override;
  String inqObjPath() override;
  // The base part of an attribute's stream block: one keyword other than the value.
  int readFrom(std::istream& is, ReadContextBase* ctx) override;
  int writeTo(std::ostream& os, WriteContextBase* ctx) override;
  Observer* lookupObject() override;

  // Attribute operations, in the order of the framework's table.
  virtual Attribute* duplicateAttr(CreateType type, const void* kindSelector) const = 0;
  // The base assignment copies nothing; typed attributes copy their value.
  virtual Attribute& operator=(const Attribute& source);
  // The base compares identity.
  virtual bool operator==(const Attribute& other) const;
  virtual bool operator!=(const Attribute& other) const;
  // The change notification: the changed observers are told, then the transient infos of
  // the change (the proposal, an InfoFailed) are dropped.
  virtual void touch(Observer* changer, void* data);
  virtual void assignFrom(const String& text, Observer* changer, void* data) = 0;
  virtual String valueToString() const = 0;
  virtual void readValueFrom(std::istream& is, ReadContextBase* ctx) = 0;
  // The container that holds the attribute, as the framework records it.
  virtual AttrContainer* getLocation(unsigned index) const;
  virtual bool setLocation(AttrContainer* owner);

  // The to-change notification. A refusal of an earlier round that is still attached is
  // dropped first, so only this round's refusals are found afterwards.
  void preTouch(Observer* changer, void* data);

  unsigned getAttrFlags() const noexcept { return flags_; }
  void setAttrFlags(unsigned flags) noexcept { flags_ = flags; }

  // Whether the last veto check of this attribute refused its change.
  bool lastChangeRefused() const noexcept { return changeRefused_; }

  // Framework-wide states.
  static bool isObservingBlocked() noexcept;
  // Nested: observing stays blocked until every block is lifted.
  static void blockObserving(bool block) noexcept;
  static bool isCachedAttributePending() noexcept;
  static void setIsCachedAttributePending(bool pending) noexcept;
  static bool isAnyModifiedListenerExisting() noexcept;
  static bool addModifiedListener(ModifiedListener* listener);
  static bool removeModifiedListener(ModifiedListener* listener);
  // Tells every modified listener about a change of this attribute (outside any lock).
  void informModifiedListeners(Observer* changer, void* data);

  // Test hook: when set, the base part of readFrom asks the hook first; a hook that
  // answers a code other than -1 has handled the keyword.
  using BaseReadHook = int (*)(const String& keyword, std::istream& is);
  static void setBaseReadHook(BaseReadHook hook) noexcept;

 protected:
  void setLastChangeRefused(bool refused) noexcept { changeRefused_ = refused; }

 private:
  friend class AttrContainer;

  unsigned flags_ = 0;
  // The container that holds the attribute (set and cleared by the container).
  AttrContainer* location_ = nullptr;
  bool changeRefused_ = false;
};

// While a cached attribute is pending for an attribute, this info on the attribute carries
// the cached attribute, whose value stands in for the attribute's own.
class UZ_API CachedAttributeInfo : public ObserverInfo {
  UZ_DECLARE_CLASS()
 public:
  explicit CachedAttributeInfo(const SmartPtr<Attribute>& cached);
  ~CachedAttributeInfo() override;
  const SmartPtr<Attribute>& getCachedAttribute() const noexcept { return cached_; }

 private:
  SmartPtr<Attribute> cached_;
};

}  // namespace uZv7m5p1i3199t0
