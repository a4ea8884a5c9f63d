#pragma once
// An event of a workspace. Kinds: 0 opened, 1 closed, 2 object selection changed, 3 point
// selection changed.
#include "yvevent.h"

namespace YV_1_1 {

class YVWorkspace;

class YV_API YVWorkspaceEvent : public YVEvent {
  UZ_DECLARE_CLASS()
 public:
  enum Kind : int {
    WORKSPACE_OPENED = 0,
    WORKSPACE_CLOSED = 1,
    OBJECT_SELECTION_CHANGED = 2,
    POINT_SELECTION_CHANGED = 3,
  };

  YVWorkspaceEvent() noexcept;
  YVWorkspaceEvent(int kind, const SmartPtr<YVWorkspace>& workspace);
  ~YVWorkspaceEvent() override;

  virtual SmartPtr<YVWorkspace> getWorkspace() const;

 private:
  SmartPtr<YVWorkspace> workspace_;
};

}  // namespace YV_1_1
