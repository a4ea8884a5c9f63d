#pragma once
// A listener on a YVWorkspace that sorts the workspace's events into handlers: closed,
// object selection changed, point selection changed. Events of other classes or kinds are
// ignored. Every handler does nothing by default.
#include "yveventlistener.h"
#include "yvworkspaceevent.h"

namespace YV_1_1 {

class YV_API YVWorkspaceEventListener : public YVEventListener {
  UZ_DECLARE_CLASS()
 public:
  YVWorkspaceEventListener() noexcept = default;
  ~YVWorkspaceEventListener() override;

  void handleEvent(const SmartPtr<YVEvent>& event) override {
    if (!event || !event->getClassType()->isDerivedFrom(YVWorkspaceEvent::Class())) return;
    SmartPtr<YVWorkspaceEvent> e(static_cast<YVWorkspaceEvent*>(event.get()));
    switch (e->getKind()) {
      case YVWorkspaceEvent::WORKSPACE_CLOSED: onWorkspaceClosed(e); break;
      case YVWorkspaceEvent::OBJECT_SELECTION_CHANGED: onObjectSelectionChanged(e); break;
      case YVWorkspaceEvent::POINT_SELECTION_CHANGED: onPointSelectionChanged(e); break;
      default: break;
    }
  }

  virtual void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>&) {}
  virtual void onObjectSelectionChanged(const SmartPtr<YVWorkspaceEvent>&) {}
  virtual void onPointSelectionChanged(const SmartPtr<YVWorkspaceEvent>&) {}
};

}  // namespace YV_1_1
