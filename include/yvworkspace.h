#pragma once
// An app's handle on one open workspace. Its events (closed, object selection changed,
// point selection changed) reach the listeners added here.
#include "platform/export.h"
#include "yvarray.h"
#include "yvbase/module.h"
#include "yvbase/string.h"
#include "yveventdispatcher.h"
#include "yvobject.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace YV_1_1 {

class YVPointCloud;
class YVPointSelection;
class YVScan;

class YV_API YVWorkspace : public YVEventDispatcher {
  UZ_DECLARE_CLASS()
 public:
  class YVWorkspaceImpl;

  explicit YVWorkspace(const SmartPtr<YVWorkspaceImpl>& impl);
  ~YVWorkspace() override;

  void init() override;

  // Opens the workspace file for the calling app (module): inside the host the host opens
  // it and the app gets the workspace object its host object keeps; without the host a
  // new model context of its own is loaded from the file. Null on any failure.
  static SmartPtr<YVWorkspace> openWorkspace(const String& path, const Module& module);
  // Closes the workspace (inside the host only while it is the host's current one); the
  // handle is closed afterwards either way.
  void closeWorkspace();
  // The root of the workspace's object tree; invalid when closed.
  YVObject getRootObject();
  // The number of scans of the workspace; 0 when closed.
  int getNumScans() const;
  // A scan by index (0..getNumScans()-1, in tree order) or by its exact name (the first in
  // tree order); null when there is none or the workspace is closed.
  SmartPtr<YVScan> getScan(const String& name);
  SmartPtr<YVScan> getScan(int index);
  // All points of the workspace; null when closed or without point database.
  SmartPtr<YVPointCloud> getPointCloud();
  // The selection of the points inside the box, once its job completed; null when closed
  // or when the job was aborted.
  SmartPtr<YVPointSelection> createSelection(const YVBoundingBoxTemplate<float>& box);
  // The user's current point selection, once it is valid (waiting up to 5 s); null when
  // there is none or it did not become valid.
  SmartPtr<YVPointSelection> getCurrentSelection();
  // The first of the objects the user selected; invalid when none is (or closed).
  YVObject getSelectedObject();
  // The objects the user selected, in the order selected (none: empty); a closed workspace
  // leaves out as it was.
  void getSelectedObjects(YVArray<YVObject>& out) const;
  // The workspace file's path; empty when closed.
  String getWorkspacePath();

  // Internal.
  SmartPtr<YVWorkspaceImpl> getImpl() const;

 private:
  SmartPtr<YVWorkspaceImpl> impl_;
};

}  // namespace YV_1_1
