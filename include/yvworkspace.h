#pragma once
// An app's handle on one open workspace. Its events (closed, object selection changed,
// point selection changed) reach the listeners added here.
#include "platform/export.h"
#include "yveventdispatcher.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_API YVWorkspace : public YVEventDispatcher {
  UZ_DECLARE_CLASS()
 public:
  class YVWorkspaceImpl;

  explicit YVWorkspace(const SmartPtr<YVWorkspaceImpl>& impl);
  ~YVWorkspace() override;

  void init() override;

  // Internal.
  SmartPtr<YVWorkspaceImpl> getImpl() const;

 private:
  SmartPtr<YVWorkspaceImpl> impl_;
};

}  // namespace YV_1_1
