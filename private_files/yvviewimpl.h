#pragma once
// The view implementation over one framework viewer: its input handler on the viewer turns
// the window's key, mouse and wheel input into events for the view's listeners.
#include <atomic>
#include <cstdint>

#include "platform/export.h"
#include "platform/win32types.h"
#include "private_files/yveventdispatcherimpl.h"
#include "uzlib/baseviewer.h"
#include "yvobject.h"
#include "yvview.h"

namespace YV_1_1 {

template <class Impl>
class ViewEventHandlerPropagator;

class YV_TEST_API YVView::YVViewImpl : public YVEventDispatcher::YVEventDispatcherImpl {
  UZ_DECLARE_CLASS()
 public:
  YVViewImpl(uZ::BaseViewer* viewer, ViewType type);
  ~YVViewImpl() override;

  uZ::BaseViewer* getViewer() const noexcept { return viewer_.load(std::memory_order_acquire); }
  // The viewer with a reference held, while this view has it and its window is open: the
  // host may close and release the viewer on another thread at any time, so a call keeps
  // it alive through this. Null otherwise.
  SmartPtr<uZ::BaseViewer> liveViewer() const;
  ViewType getViewType() const noexcept { return type_; }
  YVView* getOwner() const noexcept { return owner_.load(std::memory_order_acquire); }

  // Records the view handle and registers the input handler with the viewer.
  using YVEventDispatcherImpl::init;  // the dispatcher's init(YVEventDispatcher*) stays visible
  virtual void init(YVView* view);
  // The viewer was closed: forget it and its input handler.
  virtual void onViewerDestroyed();

  // Input of the viewer's window, on the thread that delivers it: each builds its event,
  // dispatches it at once and answers whether a listener consumed it. False without a
  // view handle.
  virtual bool OnLButtonDown(unsigned flags, POINT point);
  virtual bool OnLButtonUp(unsigned flags, POINT point);
  virtual bool OnRButtonDown(unsigned flags, POINT point);
  virtual bool OnRButtonUp(unsigned flags, POINT point);
  virtual bool OnMButtonDown(unsigned flags, POINT point);
  virtual bool OnMButtonUp(unsigned flags, POINT point);
  virtual bool OnLButtonDblClk(unsigned flags, POINT point);
  virtual bool OnMouseMove(unsigned flags, POINT point);
  virtual bool OnMouseWheel(unsigned flags, std::int16_t delta, POINT point);
  virtual bool OnKeyDown(unsigned keyCode, unsigned repeatCount, unsigned flags);
  virtual bool OnKeyUp(unsigned keyCode, unsigned repeatCount, unsigned flags);

  // Forgets the viewer and unregisters and releases the input handler.
  virtual void invalidateView();

  static SmartPtr<YVView> createView(ViewType type, YVObject* object, const Module& module);
  YVObject getObject(const Module& module);
  void closeView();

  // The view the calling app's host recorded for a viewer the host application just made
  // (null viewer, app or view: null, and a viewer without a view is closed again).
  static SmartPtr<YVView> registeredView(uZ::BaseViewer* viewer, const Module& module);

 protected:
  // The framework object behind an API object, or null.
  static SmartPtr<uZ::Object> frameworkObject(const YVObject* object);

 private:
  // The view handle with a reference held, or null while it is going.
  SmartPtr<YVView> heldOwner() const;
  bool raiseMouse(int kind, unsigned flags, POINT point);
  bool raiseKey(int kind, unsigned keyCode, unsigned repeatCount, unsigned flags);
  bool raise(const SmartPtr<YVEvent>& event);

  ViewType type_;
  SmartPtr<ViewEventHandlerPropagator<YVViewImpl>> propagator_;
  std::atomic<uZ::BaseViewer*> viewer_;
  const SmartPtr<uZ::BaseWindowKeepAliveKey> key_;
  std::atomic<YVView*> owner_{nullptr};
};

}  // namespace YV_1_1
