#pragma once
// Lets the framework's tree walk drive an app's visitor: each framework object becomes a
// YVObject of the walk's workspace, and the app's visitor learns the object's level.
#include "uzlib/object.h"
#include "yvattrcontainerimpl.h"
#include "yvobject.h"
#include "yvworkspaceimpl.h"

namespace YV_1_1 {

class YVObjectViaObjectVisitor final : public uZ::ObjectVisitor {
 public:
  YVObjectViaObjectVisitor(YVObjectVisitor& target, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
      : ObjectVisitor(target.getFirstLevel(), target.getMaxLevel()),
        target_(target),
        workspace_(std::move(workspace)) {}
  ~YVObjectViaObjectVisitor() override = default;

  int visit(uZ::Object* object) override {
    target_.setHierLevel(getHierLevel());
    return target_.visit(wrap(object));
  }
  int visitDone(uZ::Object* object) override {
    target_.setHierLevel(getHierLevel());
    return target_.visitDone(wrap(object));
  }

 private:
  YVObject wrap(uZ::Object* object) const { return YVObject(YVAttrContainer::YVAttrContainerImpl(object, workspace_)); }

  YVObjectVisitor& target_;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
};

}  // namespace YV_1_1
