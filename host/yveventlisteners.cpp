// The listener classes; YVViewEventListener sorts view events by their exact class.
#include "core/module_globals.h"
#include "yvapphosteventlistener.h"
#include "yveventlistener.h"
#include "yvvieweventlistener.h"
#include "yvworkspaceeventlistener.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVEventListener, L"YVEventListener", BaseNode, theModule())
YVEventListener::~YVEventListener() = default;

// This class and the workspace one get just their registration and destructor here; the sorting
// into handlers below belongs to view listeners.
UZ_IMPLEMENT_CLASS(YVAppHostEventListener, L"YVAppHostEventListener", YVEventListener, theModule())
YVAppHostEventListener::~YVAppHostEventListener() = default;

UZ_IMPLEMENT_CLASS(YVWorkspaceEventListener, L"YVWorkspaceEventListener", YVEventListener, theModule())
YVWorkspaceEventListener::~YVWorkspaceEventListener() = default;

UZ_IMPLEMENT_CLASS(YVViewEventListener, L"YVViewEventListener", YVEventListener, theModule())
YVViewEventListener::~YVViewEventListener() = default;

// The class picks the branch and the kind picks the handler in it: a YVMouseEvent of kind
// R_BUTTON_UP ends in onRButtonUp. A null event, an unlisted class or an unlisted kind is dropped
// silently.
void YVViewEventListener::handleEvent(const SmartPtr<YVEvent>& event) {
  if (!event) return;
  // The exact class: events of classes derived from these reach no handler.
  const uZClass* cls = event->getClassType();
  // The number is compared only once the class is known, because each branch tests it against its
  // own class's values.
  const int kind = event->getKind();
  if (cls == YVViewEvent::Class()) {
    if (kind == YVViewEvent::VIEW_CLOSED) onViewDestroyed(SmartPtr<YVViewEvent>(static_cast<YVViewEvent*>(event.get())));
  } else if (cls == YVMouseEvent::Class()) {
    // The static cast relies on the class comparison just above, so a new branch needs the same
    // test before its cast.
    SmartPtr<YVMouseEvent> e(static_cast<YVMouseEvent*>(event.get()));
    switch (kind) {
      case YVMouseEvent::L_BUTTON_DOWN: onLButtonDown(e); break;
      case YVMouseEvent::L_BUTTON_UP: onLButtonUp(e); break;
      case YVMouseEvent::L_BUTTON_DBLCLK: onLButtonDblClk(e); break;
      case YVMouseEvent::R_BUTTON_DOWN: onRButtonDown(e); break;
      case YVMouseEvent::R_BUTTON_UP: onRButtonUp(e); break;
      case YVMouseEvent::M_BUTTON_DOWN: onMButtonDown(e); break;
      case YVMouseEvent::M_BUTTON_UP: onMButtonUp(e); break;
      case YVMouseEvent::MOUSE_MOVE: onMouseMove(e); break;
      default: break;
    }
  } else if (cls == YVMouseWheelEvent::Class()) {
    // YVMouseWheelEvent derives from YVMouseEvent, but the exact comparison keeps it out of the
    // mouse branch, so a wheel event reaches no button or move handler. Kinds other than 0 are
    // ignored.
    if (kind == 0) onMouseWheel(SmartPtr<YVMouseWheelEvent>(static_cast<YVMouseWheelEvent*>(event.get())));
  } else if (cls == YVKeyEvent::Class()) {
    SmartPtr<YVKeyEvent> e(static_cast<YVKeyEvent*>(event.get()));
    if (kind == YVKeyEvent::KEY_DOWN) onKeyDown(e);
    if (kind == YVKeyEvent::KEY_UP) onKeyUp(e);
  }
}

// The handlers are empty so that a derived listener supplies just those it needs. An empty one
// does not mark the event consumed, so dispatchEvent goes on to the next listener.
void YVViewEventListener::onViewDestroyed(const SmartPtr<YVViewEvent>&) {}
void YVViewEventListener::onLButtonDown(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onLButtonUp(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onLButtonDblClk(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onRButtonDown(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onRButtonUp(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onMButtonDown(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onMButtonUp(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onMouseMove(const SmartPtr<YVMouseEvent>&) {}
void YVViewEventListener::onMouseWheel(const SmartPtr<YVMouseWheelEvent>&) {}
void YVViewEventListener::onKeyDown(const SmartPtr<YVKeyEvent>&) {}
void YVViewEventListener::onKeyUp(const SmartPtr<YVKeyEvent>&) {}

}  // namespace YV_1_1
