/*
 * Pairs a container with its workspace and passes the question for the model context on to that
 * workspace, so a handle built without one gets null.
 */
#include "private_files/yvattrcontainerimpl.h"

#include <utility>

namespace YV_1_1 {

// The workspace comes by value and is moved into the member, which hands on the parameter's
// reference.
YVAttrContainer::YVAttrContainerImpl::YVAttrContainerImpl(const SmartPtr<uZ::AttrContainer>& container,
                                                          SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
    : container_(container), workspace_(std::move(workspace)) {}

YVAttrContainer::YVAttrContainerImpl::YVAttrContainerImpl(uZ::AttrContainer* container,
                                                          SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
    : container_(container), workspace_(std::move(workspace)) {}

YVAttrContainer::YVAttrContainerImpl::~YVAttrContainerImpl() = default;

SmartPtr<uZ::ModelContext> YVAttrContainer::YVAttrContainerImpl::getModelContext() const {
  return workspace_ ? workspace_->getModelContext() : SmartPtr<uZ::ModelContext>();
}

}  // namespace YV_1_1
