#pragma once
// Framework viewers: a window that shows the model, with its type and role, the input
// handlers that applications register on it, and the process-wide list of open viewers
// with the active lead viewer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/callgate.h"
#include "platform/export.h"
#include "platform/win32types.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

struct BaseWindowDef {
  enum ViewerType : int { ViewerTypeNone = 0, ViewerTypeList = 1, ViewerType2d = 2, ViewerType3d = 3 };
  enum ViewerRole : int {
    ViewerRoleNone = 0,
    ViewerRolePreview = 1,
    ViewerRoleStandard = 5,
    ViewerRoleCorrespondence = 7,
  };
};

// An input handler. The viewer calls the callbacks on the thread that processes its input;
// true means the input was handled. Every callback answers false by default.
class UZ_API EventHandler : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit EventHandler(int kind = 0) noexcept : kind_(kind) {}
  ~EventHandler() override;

  virtual bool OnLButtonDown(unsigned flags, POINT point);
  virtual bool OnLButtonUp(unsigned flags, POINT point);
  virtual bool OnLButtonDblClk(unsigned flags, POINT point);
  virtual bool OnRButtonDown(unsigned flags, POINT point);
  virtual bool OnRButtonUp(unsigned flags, POINT point);
  virtual bool OnMButtonDown(unsigned flags, POINT point);
  virtual bool OnMButtonUp(unsigned flags, POINT point);
  virtual bool OnMouseMove(unsigned flags, POINT point);
  virtual bool OnMouseWheel(unsigned flags, std::int16_t delta, POINT point);
  virtual bool OnKeyDown(unsigned keyCode, unsigned repeatCount, unsigned flags);
  virtual bool OnKeyUp(unsigned keyCode, unsigned repeatCount, unsigned flags);

  int getKind() const noexcept { return kind_; }

 private:
  int kind_;
};

class BaseViewer;
class Object;

// One per window: gives the window while it is open, null once it closed or went away.
// Holders may keep the key longer than the window lives.
class UZ_API BaseWindowKeepAliveKey : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit BaseWindowKeepAliveKey(BaseViewer* window) noexcept : window_(window) {}
  ~BaseWindowKeepAliveKey() override;
  // A counted reference to the window, or null.
  SmartPtr<BaseViewer> get() const;
  void clear();

 private:
  mutable std::mutex lock_;
  BaseViewer* window_;
};

// Told when a viewer opens or closes (on the thread that opens or closes it, after the
// viewer list changed, with no lock of the list held).
class UZ_API ViewerListListener : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  ~ViewerListListener() override;
  virtual void viewerOpened(BaseViewer& viewer);
  virtual void viewerClosed(BaseViewer& viewer);
};

class UZ_API BaseViewer : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  BaseViewer(BaseWindowDef::ViewerType type, BaseWindowDef::ViewerRole role);
  ~BaseViewer() override;

  // The model object the viewer shows (null: the whole model, or none).
  virtual SmartPtr<Object> getViewedObject() const;
  void setViewedObject(SmartPtr<Object> object);
  // Closes the viewer's window: off the viewer list, its key cleared, listeners told.
  virtual void closeWindow();
  // Redraws what the viewer shows; the base does nothing.
  virtual void refresh(int what, const SmartPtr<Object>& object);
  // The key of the viewer's window (one per viewer).
  SmartPtr<BaseWindowKeepAliveKey> getKeepAliveKey() const { return key_; }

  static void addViewerListListener(const SmartPtr<ViewerListListener>& listener);
  static void rmViewerListListener(const SmartPtr<ViewerListListener>& listener);

  BaseWindowDef::ViewerType getViewerType() const noexcept { return type_; }
  BaseWindowDef::ViewerRole getViewerRole() const noexcept { return role_; }

  // Input handlers, called in registration order until one handles the input. Adding one
  // twice does nothing. After rmAppHandler returns, the handler is not called again, and a
  // call of it on another thread has ended or has run for HandlerWaitMilliseconds (then it
  // is logged and left running; it holds the handler). A call on the calling thread
  // itself, which removes its own handler, is not waited for.
  static constexpr DWORD HandlerWaitMilliseconds = 10000;
  bool addAppHandler(const SmartPtr<EventHandler>& handler);
  bool rmAppHandler(const SmartPtr<EventHandler>& handler);
  std::size_t appHandlerCount() const;

  // Input of the viewer's window, given to the handlers on the calling thread. True when a
  // handler handled it (the viewer then leaves it alone).
  bool inputLButtonDown(unsigned flags, POINT point);
  bool inputLButtonUp(unsigned flags, POINT point);
  bool inputLButtonDblClk(unsigned flags, POINT point);
  bool inputRButtonDown(unsigned flags, POINT point);
  bool inputRButtonUp(unsigned flags, POINT point);
  bool inputMButtonDown(unsigned flags, POINT point);
  bool inputMButtonUp(unsigned flags, POINT point);
  bool inputMouseMove(unsigned flags, POINT point);
  bool inputMouseWheel(unsigned flags, std::int16_t delta, POINT point);
  bool inputKeyDown(unsigned keyCode, unsigned repeatCount, unsigned flags);
  bool inputKeyUp(unsigned keyCode, unsigned repeatCount, unsigned flags);

  // The open viewers. open() puts a viewer on the list (which then holds a reference),
  // close() takes it off and, when it was the active lead viewer, leaves none active.
  void open();
  void close();
  bool isOpen() const;
  // Makes an open viewer the active lead viewer; false when it is not open.
  bool makeActiveViewer();
  bool makeActiveViewer(bool) { return makeActiveViewer(); }
  static std::vector<SmartPtr<BaseViewer>> getViewerList();
  // The open viewers of a type and role (and showing the object, when one is given).
  static std::vector<SmartPtr<BaseViewer>> getViewerList(const SmartPtr<Object>& object, BaseWindowDef::ViewerType type,
                                                         BaseWindowDef::ViewerRole role);
  static SmartPtr<BaseViewer> getActiveLeadViewer();
  static SmartPtr<BaseViewer> getActiveViewer() { return getActiveLeadViewer(); }

 private:
  // A registered handler with the gate its calls pass: removal closes and drains it.
  struct Registration {
    SmartPtr<EventHandler> handler;
    std::shared_ptr<yvplatform::CallGate> calls;
  };

  template <class Call>
  bool deliver(Call call);

  BaseWindowDef::ViewerType type_;
  BaseWindowDef::ViewerRole role_;
  const SmartPtr<BaseWindowKeepAliveKey> key_;
  mutable std::mutex objectLock_;
  SmartPtr<Object> object_;
  mutable std::mutex handlerLock_;
  std::vector<Registration> handlers_;
};

}  // namespace uZv7m5p1i3199t0
