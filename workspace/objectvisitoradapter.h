#pragma once
// Lets the framework's tree walk drive an app's visitor: each framework object becomes a
// YVObject of the walk's workspace, and the app's visitor learns the object's level. What
// the app's visitor throws stays here: it ends the walk with VisitorThrew.
#include "host/appcall.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/object.h"
#include "yvobject.h"

namespace YV_1_1 {

class YVObjectViaObjectVisitor final : public uZ::ObjectVisitor {
 public:
  YVObjectViaObjectVisitor(YVObjectVisitor& target, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
      : ObjectVisitor(target.getFirstLevel(), target.getMaxLevel()),
        target_(target),
        workspace_(std::move(workspace)) {}
  ~YVObjectViaObjectVisitor() override = default;

  static constexpr int VisitorThrew = -1;

  int visit(uZ::Object* object) override {
    return call(object, [this](const YVObject& o) { return target_.visit(o); });
  }
  int visitDone(uZ::Object* object) override {
    return call(object, [this](const YVObject& o) { return target_.visitDone(o); });
  }

 private:
  template <class Visit>
  int call(uZ::Object* object, Visit&& visit) {
    target_.setHierLevel(getHierLevel());
    const YVObject wrapped = wrap(object);
    int result = VisitorThrew;
    containAppCall(L"object visitor", [&] { result = visit(wrapped); });
    return result;
  }
  YVObject wrap(uZ::Object* object) const { return YVObject(YVAttrContainer::YVAttrContainerImpl(object, workspace_)); }

  YVObjectVisitor& target_;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
};

}  // namespace YV_1_1
