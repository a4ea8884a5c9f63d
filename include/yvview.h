#pragma once
// An app's handle on one view of the host. Besides the host's view events it raises the
// key, mouse and wheel input of its window; a listener that consumes an input event keeps
// the host from handling that input itself.
#include "platform/export.h"
#include "yveventdispatcher.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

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

  void init() override;

 private:
  SmartPtr<YVViewImpl> impl_;
};

}  // namespace YV_1_1
