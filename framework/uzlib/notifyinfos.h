#pragma once
// Notify infos that the change protocol attaches to attributes. CachedAttributeInfo, which
// carries an attribute, is declared with Attribute.
#include "platform/export.h"
#include "yvbase/observerinfo.h"
#include "yvbase/uzclass.h"

namespace uZv7m5p1i3199t0 {

// Left on an attribute by a to-change observer that refuses the change.
class UZ_API InfoFailed : public ObserverInfo {
  UZ_DECLARE_CLASS()
 public:
  InfoFailed();
  ~InfoFailed() override;
};

// Base of the proposals NewValueInfo<T>: one class the framework can recognise them by.
class UZ_API NewValueInfoBase : public ObserverInfo {
  UZ_DECLARE_CLASS()
 public:
  NewValueInfoBase();
  ~NewValueInfoBase() override;
};

}  // namespace uZv7m5p1i3199t0
