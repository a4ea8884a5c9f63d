// The event classes.
#include "core/module_globals.h"
#include "yvevent.h"
#include "yvkeyevent.h"
#include "yvmouseevent.h"
#include "yvmousewheelevent.h"
#include "yvtask.h"
#include "yvtaskevent.h"
#include "yvview.h"
#include "yvviewevent.h"
#include "yvworkspace.h"
#include "yvworkspaceevent.h"

namespace YV_1_1 {

// The registered parents in these classes follow the C++ bases. YVViewEventListener compares
// classes for equality, so a new event class derived from one of these also needs its own branch
// in handleEvent.
UZ_IMPLEMENT_CLASS(YVEvent, L"YVEvent", BaseNode, theModule())

YVEvent::YVEvent() noexcept = default;
YVEvent::~YVEvent() = default;

UZ_IMPLEMENT_CLASS(YVViewEvent, L"YVViewEvent", YVEvent, theModule())

YVViewEvent::YVViewEvent() noexcept = default;

// The kind belongs to the YVEvent part, so it is set by call and not in the initializer list.
// Mouse, wheel and key events pass their kind through here and need not set it again.
YVViewEvent::YVViewEvent(int kind, const SmartPtr<YVView>& view) : view_(view) { setKind(kind); }

YVViewEvent::~YVViewEvent() = default;

SmartPtr<YVView> YVViewEvent::getView() const { return view_; }

UZ_IMPLEMENT_CLASS(YVMouseEvent, L"YVMouseEvent", YVViewEvent, theModule())

YVMouseEvent::YVMouseEvent() noexcept = default;

YVMouseEvent::YVMouseEvent(int kind, const SmartPtr<YVView>& view, std::uint32_t flags, POINT position)
    : YVViewEvent(kind, view), flags_(flags), x_(position.x), y_(position.y) {
  // Wheel events are built through this constructor too, so they get the input mark without
  // setting it themselves.
  setInputEvent(true);
}

YVMouseEvent::~YVMouseEvent() = default;

std::uint32_t YVMouseEvent::getFlags() const { return flags_; }

POINT YVMouseEvent::getPosition() const {
  POINT p{};
  p.x = x_;
  p.y = y_;
  return p;
}

UZ_IMPLEMENT_CLASS(YVMouseWheelEvent, L"YVMouseWheelEvent", YVMouseEvent, theModule())

YVMouseWheelEvent::YVMouseWheelEvent() noexcept = default;

// The signed type keeps the direction of the turn: a delta of -120 stays -120, where an unsigned
// 16-bit value would read 65416.
YVMouseWheelEvent::YVMouseWheelEvent(int kind, const SmartPtr<YVView>& view, std::uint32_t flags, POINT position,
                                     std::int16_t delta)
    : YVMouseEvent(kind, view, flags, position), delta_(delta) {}

YVMouseWheelEvent::~YVMouseWheelEvent() = default;

std::int16_t YVMouseWheelEvent::getDelta() const { return delta_; }

UZ_IMPLEMENT_CLASS(YVKeyEvent, L"YVKeyEvent", YVViewEvent, theModule())

YVKeyEvent::YVKeyEvent() noexcept = default;

YVKeyEvent::YVKeyEvent(int kind, const SmartPtr<YVView>& view, std::uint32_t keyCode, std::uint32_t repeatCount,
                       std::uint32_t flags)
    : YVViewEvent(kind, view), keyCode_(keyCode), repeatCount_(repeatCount), flags_(flags) {
  // Key events derive from YVViewEvent directly, whose constructor does not set this mark, so it
  // has to be set here.
  setInputEvent(true);
}

YVKeyEvent::~YVKeyEvent() = default;

std::uint32_t YVKeyEvent::getKeyCode() const { return keyCode_; }
std::uint32_t YVKeyEvent::getRepeatCount() const { return repeatCount_; }
std::uint32_t YVKeyEvent::getFlags() const { return flags_; }

UZ_IMPLEMENT_CLASS(YVWorkspaceEvent, L"YVWorkspaceEvent", YVEvent, theModule())

YVWorkspaceEvent::YVWorkspaceEvent() noexcept = default;

// This is no view event: a YVViewEventListener that receives one matches no branch and drops it.
YVWorkspaceEvent::YVWorkspaceEvent(int kind, const SmartPtr<YVWorkspace>& workspace) : workspace_(workspace) {
  setKind(kind);
}

YVWorkspaceEvent::~YVWorkspaceEvent() = default;

SmartPtr<YVWorkspace> YVWorkspaceEvent::getWorkspace() const { return workspace_; }

UZ_IMPLEMENT_CLASS(YVTaskEvent, L"YVTaskEvent", YVEvent, theModule())

YVTaskEvent::YVTaskEvent() noexcept = default;

// Like workspace events, task events derive straight from YVEvent and are not marked as input
// here.
YVTaskEvent::YVTaskEvent(int kind, const SmartPtr<YVTask>& task) : task_(task) { setKind(kind); }

YVTaskEvent::~YVTaskEvent() = default;

SmartPtr<YVTask> YVTaskEvent::getTask() const { return task_; }

}  // namespace YV_1_1
