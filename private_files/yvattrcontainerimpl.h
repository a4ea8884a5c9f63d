#pragma once
// What a YVAttrContainer handle holds: the framework container and the impl of the
// workspace whose model holds it. The model context is asked of the workspace at each call
// and never kept here.
#include "platform/export.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/modelcontext.h"
#include "yvattrcontainer.h"

namespace YV_1_1 {

class YV_TEST_API YVAttrContainer::YVAttrContainerImpl {
 public:
  YVAttrContainerImpl() = default;
  YVAttrContainerImpl(const SmartPtr<uZ::AttrContainer>& container, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace);
  YVAttrContainerImpl(uZ::AttrContainer* container, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace);
  YVAttrContainerImpl(const YVAttrContainerImpl& other) = default;
  // Each member takes its new reference before it gives up the old one (SmartPtr does).
  YVAttrContainerImpl& operator=(const YVAttrContainerImpl& other) = default;
  ~YVAttrContainerImpl();

  // The workspace's context; null when the handle has no workspace or it is closed.
  SmartPtr<uZ::ModelContext> getModelContext() const;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> getWorkspaceImpl() const { return workspace_; }
  const SmartPtr<uZ::AttrContainer>& getContainer() const noexcept { return container_; }

 private:
  // Declared in this order so that the workspace is released first, then the container.
  SmartPtr<uZ::AttrContainer> container_;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
};

}  // namespace YV_1_1
