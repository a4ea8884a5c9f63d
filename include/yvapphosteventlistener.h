#pragma once
// A listener on an app's YVAppHost that sorts the host's events into handlers: views
// opened, closed and activated, workspaces opened and closed, tasks added. Only events of
// exactly these three classes reach a handler (input events, derived from the view event,
// do not); other classes and kinds are ignored. Every handler does nothing by default.
#include "yveventlistener.h"
#include "yvtaskevent.h"
#include "yvviewevent.h"
#include "yvworkspaceevent.h"

namespace YV_1_1 {

class YV_API YVAppHostEventListener : public YVEventListener {
  UZ_DECLARE_CLASS()
 public:
  YVAppHostEventListener() noexcept = default;
  ~YVAppHostEventListener() override;

  void handleEvent(const SmartPtr<YVEvent>& event) override {
    if (!event) return;
    const uZClass* cls = event->getClassType();
    if (cls == YVViewEvent::Class()) {
      SmartPtr<YVViewEvent> e(static_cast<YVViewEvent*>(event.get()));
      switch (e->getKind()) {
        case YVViewEvent::VIEW_OPENED: onViewOpened(e); break;
        case YVViewEvent::VIEW_CLOSED: onViewClosed(e); break;
        case YVViewEvent::ACTIVE_VIEW_CHANGED: onActiveViewChanged(e); break;
        default: break;
      }
    } else if (cls == YVWorkspaceEvent::Class()) {
      SmartPtr<YVWorkspaceEvent> e(static_cast<YVWorkspaceEvent*>(event.get()));
      switch (e->getKind()) {
        case YVWorkspaceEvent::WORKSPACE_OPENED: onWorkspaceOpened(e); break;
        case YVWorkspaceEvent::WORKSPACE_CLOSED: onWorkspaceClosed(e); break;
        default: break;
      }
    } else if (cls == YVTaskEvent::Class()) {
      SmartPtr<YVTaskEvent> e(static_cast<YVTaskEvent*>(event.get()));
      if (e->getKind() == YVTaskEvent::TASK_ADDED) onTaskAdded(e);
    }
  }

  virtual void onViewOpened(const SmartPtr<YVViewEvent>&) {}
  virtual void onViewClosed(const SmartPtr<YVViewEvent>&) {}
  virtual void onActiveViewChanged(const SmartPtr<YVViewEvent>&) {}
  virtual void onWorkspaceOpened(const SmartPtr<YVWorkspaceEvent>&) {}
  virtual void onWorkspaceClosed(const SmartPtr<YVWorkspaceEvent>&) {}
  virtual void onTaskAdded(const SmartPtr<YVTaskEvent>&) {}
};

}  // namespace YV_1_1
