#pragma once
// Reference-counted base of the notify infos that observers carry.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"

namespace YV_1_1 {

class UZ_API ObserverInfo : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  ObserverInfo();
  ~ObserverInfo() override;

  // Infos alive in the process (tests check that none leak).
  static long liveCount();
};

}  // namespace YV_1_1
