#pragma once
// An app's handle on one view of the host. Besides the host's view events it raises the
// key, mouse and wheel input of its window; a listener that consumes an input event keeps
// the host from handling that input itself.
//
//   SmartPtr<YVView> view = YVView::createView(YVView::VIEW_3D, &scanObject, module);
//   if (view) view->addEventListener(myListener);   // input events of the new view
#include "platform/export.h"
#include "yvbase/module.h"
#include "yveventdispatcher.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YVObject;

class YV_API YVView : public YVEventDispatcher {
  UZ_DECLARE_CLASS()
 public:
  class YVViewImpl;

  enum ViewType : int {
    VIEW_3D = 0,                 // a 3D view of an object
    VIEW_CORRESPONDENCE_3D = 1,  // a correspondence 3D view of a point-set folder
    VIEW_OFFSCREEN_3D = 3,       // an off-screen 3D view
  };

  explicit YVView(const SmartPtr<YVViewImpl>& impl);
  ~YVView() override;

  // Opens a new view of the object inside the host and returns the handle the calling app
  // (its module) has for it: type 0 of any object but a picture, type 1 of a point-set
  // folder, type 3 off screen (4096 x 4096). Null for another type, no workspace, no
  // object, outside the host, or when the host made no view.
  static SmartPtr<YVView> createView(ViewType type, YVObject* object, const Module& module);
  // The object the view shows; one without framework object (isValid false) once the
  // view closed, without a workspace, or for an app the host does not know.
  YVObject getObject(const Module& module);
  // Closes the view's window; nothing once the view closed.
  void closeView();
  ViewType getViewType();

  void init() override;

 private:
  SmartPtr<YVViewImpl> impl_;
};

}  // namespace YV_1_1
