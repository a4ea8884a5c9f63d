#pragma once
// The work behind a point cloud handle: the workspace (the source of the model context).
#include "platform/export.h"
#include "private_files/yvworkspaceimpl.h"
#include "yvbase/basenode.h"
#include "yvpointcloud.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_TEST_API YVPointCloudImpl : public BaseNode {
 public:
  explicit YVPointCloudImpl(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace);
  ~YVPointCloudImpl() override;

  // An iterator over the spatial database the workspace has now; null when it is closed or
  // has none.
  virtual SmartPtr<YVPointIterator> iterator();

  const SmartPtr<YVWorkspace::YVWorkspaceImpl>& getWorkspace() const noexcept { return workspace_; }

 private:
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
};

}  // namespace YV_1_1
