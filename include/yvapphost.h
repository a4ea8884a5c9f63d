#pragma once
// An app's handle on the host: the API version, the views and the workspace the app may
// see, the status text, and the host's events (views opened, closed and activated,
// workspaces opened and closed) for the listeners the app adds here.
#include "platform/export.h"
#include "yvarray.h"
#include "yvbase/string.h"
#include "yveventdispatcher.h"
#include "yvsmartptr.h"
#include "yvview.h"
#include "yvworkspace.h"

namespace YV_1_1 {

class YV_API YVAppHost : public YVEventDispatcher {
  UZ_DECLARE_CLASS()
 public:
  class YVAppHostImpl;

  explicit YVAppHost(const SmartPtr<YVAppHostImpl>& impl);
  ~YVAppHost() override;

  // The host's API version, e.g. "1.1.0.0.0".
  String getAPIVersion() const;
  // The view of the host's active lead viewer, or null.
  SmartPtr<YVView> getActiveViewer();
  // Every view, ordered by their viewers; an empty host leaves the array untouched.
  void getViewers(YVArray<SmartPtr<YVView>>& views) const;
  // The open workspace, or null.
  SmartPtr<YVWorkspace> getWorkspace() const;
  void setStatusText(const String& text);

 private:
  SmartPtr<YVAppHostImpl> impl_;
};

}  // namespace YV_1_1
