#pragma once
// The host's permission manager: which commands may run. Safe to call from any thread.
#include <mutex>
#include <unordered_set>

#include "platform/export.h"
#include "uzlib/command.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API RestrictionManager : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  RestrictionManager();
  ~RestrictionManager() override;

  // Permits the command; false for null (or while a test refuses grants).
  bool grantPermission(const CommandInterf* command);
  // Withdraws the permission; false for null.
  bool denyPermission(const CommandInterf* command);
  // Whether the command is permitted; the state context is not consulted.
  bool isPermissionGranted(const CommandInterf* command, SmartPtr<const StateContext> context) const;

  // A command that is destroyed loses its permission in every manager, so that another
  // command built at the same address does not inherit it.
  static void forgetCommand(const CommandInterf* command);

  // Test hook: while set, grantPermission refuses.
  void setRefuseGrants(bool refuse);

 private:
  mutable std::mutex lock_;
  std::unordered_set<const CommandInterf*> granted_;
  bool refuseGrants_ = false;
};

}  // namespace uZv7m5p1i3199t0
