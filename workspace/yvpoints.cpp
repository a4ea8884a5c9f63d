// The point handles: scans, the point cloud, selections, and the root of what an
// iterator is taken from.
#include "core/module_globals.h"
#include "platform/mfc.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvcollectioniterators.h"
#include "private_files/yvgriditerators.h"
#include "private_files/yvpointcloudimpl.h"
#include "private_files/yvpointselectionimpl.h"
#include "private_files/yvscanimpl.h"
#include "uzlib/modelcontext.h"
#include "yvpointaccess.h"
#include "yvpointcloud.h"
#include "yvpointselection.h"
#include "yvscan.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS_EX(YVPointAccess, L"YVPointAccess", nullptr, theModule(), nullptr)

YVPointAccess::~YVPointAccess() = default;

UZ_IMPLEMENT_CLASS(YVScan, L"YVScan", BaseNode, theModule())

YVScan::YVScan(YVScanImpl& impl)
    : YVObject(YVAttrContainer::YVAttrContainerImpl(impl.getScanObject().get(), impl.getWorkspace())), impl_(&impl) {}

YVScan::~YVScan() = default;

// Compares the framework's scan objects, not the implementations: two getScan calls for one scan
// make two implementations, yet the handles are equal. A handle without an implementation equals
// nothing, not even itself.
bool YVScan::operator==(const YVScan& other) const {
  return impl_ && other.impl_ && impl_->getScanObject() == other.impl_->getScanObject();
}

bool YVScan::dataLoaded() const { return impl_ && impl_->dataLoaded(); }
// 0 is also the answer of an empty handle, here and in the two counts below.
std::uint64_t YVScan::getNumRows() const { return impl_ ? impl_->getNumRows() : 0; }
std::uint64_t YVScan::getNumCols() const { return impl_ ? impl_->getNumCols() : 0; }
std::uint64_t YVScan::getNumPoints() const { return impl_ ? impl_->getNumPoints() : 0; }

// Without an implementation it fails and leaves the point as the caller passed it.
YV_RESULT YVScan::getPoint(int row, int col, YVPointXYZRGB& point) const {
  return impl_ ? impl_->getPoint(row, col, point) : YVMessages::YV_FAILED;
}

YV_RESULT YVScan::getPoints(const RECT& rect, YVArray<YVArray<YVPointXYZRGB>>& points) const {
  return impl_ ? impl_->getPoints(rect, points) : YVMessages::YV_FAILED;
}

// Hides the YVObject method of the same name, which is not const, and asks the scan's
// implementation instead. An empty handle gives the identity, which looks the same as a scan that
// is not moved.
Mat4d<double> YVScan::getTrafoToGlobal() const { return impl_ ? impl_->getTrafoToGlobal() : Mat4d<double>(1); }
YV_RESULT YVScan::loadData() { return impl_ ? impl_->loadData() : YVMessages::YV_FAILED; }
YV_RESULT YVScan::unloadData() { return impl_ ? impl_->unloadData() : YVMessages::YV_FAILED; }
SmartPtr<YVPointIterator> YVScan::iterator() { return impl_ ? impl_->iterator() : SmartPtr<YVPointIterator>(); }
SmartPtr<YVScanImpl> YVScan::getImpl() const { return impl_; }

UZ_IMPLEMENT_CLASS(YVPointCloud, L"YVPointCloud", BaseNode, theModule())

YVPointCloud::YVPointCloud(YVPointCloudImpl& impl) : impl_(&impl) {}

YVPointCloud::~YVPointCloud() = default;

// Point clouds are equal when they come from the same workspace implementation, since a workspace
// has one spatial database behind getPointCloud. The module state is switched to the application's
// for the length of the call and put back on return.
bool YVPointCloud::operator==(const YVPointCloud& other) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ && other.impl_ && impl_->getWorkspace() == other.impl_->getWorkspace();
}

SmartPtr<YVPointIterator> YVPointCloud::iterator() { return impl_ ? impl_->iterator() : SmartPtr<YVPointIterator>(); }
SmartPtr<YVPointCloudImpl> YVPointCloud::getImpl() const { return impl_; }

YVPointCloudImpl::YVPointCloudImpl(SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
    : workspace_(std::move(workspace)) {}

YVPointCloudImpl::~YVPointCloudImpl() = default;

// Looks up context, repository and spatial database anew on each call and returns null as soon as
// one is missing, so callers must test the result. Nothing is cached in the point cloud.
SmartPtr<YVPointIterator> YVPointCloudImpl::iterator() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = workspace_ ? workspace_->getModelContext() : SmartPtr<uZ::ModelContext>();
  if (!context) return {};
  SmartPtr<uZ::ScanDataRepository> repository = context->getScanDataRepository();
  SmartPtr<uZ::ScanPointOctDataBase> db =
      repository ? repository->getSpatialDB() : SmartPtr<uZ::ScanPointOctDataBase>();
  if (!db) return {};
  // The iterator is given the context together with the database it reads from.
  return SmartPtr<YVPointIterator>(new YVPointCloudIterator(db, context));
}

UZ_IMPLEMENT_CLASS(YVPointSelection, L"YVPointSelection", BaseNode, theModule())

YVPointSelection::YVPointSelection(YVPointSelectionImpl& impl) : impl_(&impl) {}

YVPointSelection::~YVPointSelection() = default;

// Compares the formulas and not the points they select, so two different formulas that pick the
// same points are unequal.
bool YVPointSelection::operator==(const YVPointSelection& other) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ && other.impl_ && impl_->getFormula() == other.impl_->getFormula();
}

SmartPtr<YVPointIterator> YVPointSelection::iterator() {
  return impl_ ? impl_->iterator() : SmartPtr<YVPointIterator>();
}

SmartPtr<YVPointSelectionImpl> YVPointSelection::getImpl() const { return impl_; }

// Null when the selection has no formula; iterator turns that into a null iterator.
SmartPtr<uZ::PtSelection3d> YVPointSelectionImpl::findResultSelection() const {
  return formula_ ? formula_->getResultSelection() : SmartPtr<uZ::PtSelection3d>();
}

// Returns null while the result is missing or not ready, so a null iterator does not mean that the
// selection is empty. A block selection is preferred, and the octree is looked at only without
// one.
SmartPtr<YVPointIterator> YVPointSelectionImpl::iterator() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::PtSelection3d> result = findResultSelection();
  if (!result || !result->isReady(false)) return {};
  if (const SmartPtr<uZ::PtSelectionQuadtree>& block = result->getBlockScanSelection())
    return SmartPtr<YVPointIterator>(new YVBlockSelectionIterator(*block));
  // The context is fetched only on this path, as the block iterator above does without it. A block
  // selection can therefore be iterated even when the workspace has no context.
  const SmartPtr<uZ::PtSelectionOctree>& octree = result->getOctreeSelection();
  if (!octree) return {};
  SmartPtr<uZ::ModelContext> context = workspace_ ? workspace_->getModelContext() : SmartPtr<uZ::ModelContext>();
  if (!context) return {};
  return SmartPtr<YVPointIterator>(new YVSpatialSelectionIterator(octree, context));
}

// Makes a new handle and a new implementation on each call. The implementation is passed by
// reference, but the YVScan constructor stores it in a smart pointer, which owns it from then on;
// nothing here may delete it. Null when no scan has the name.
SmartPtr<YVScan> YVWorkspace::YVWorkspaceImpl::getScan(const String& name) {
  SmartPtr<uZ::PtSetObject> scan = findScanObject(name);
  return scan ? SmartPtr<YVScan>(new YVScan(*new YVScanImpl(scan, SmartPtr<YVWorkspaceImpl>(this))))
              : SmartPtr<YVScan>();
}

// The index goes to findScanObject unchecked; an index for which that finds nothing gives null, as
// with an unknown name.
SmartPtr<YVScan> YVWorkspace::YVWorkspaceImpl::getScan(int index) {
  SmartPtr<uZ::PtSetObject> scan = findScanObject(index);
  return scan ? SmartPtr<YVScan>(new YVScan(*new YVScanImpl(scan, SmartPtr<YVWorkspaceImpl>(this))))
              : SmartPtr<YVScan>();
}

// Tests for the database first, so that an app gets null instead of a cloud with nothing to
// iterate. The cloud's iterator still tests again, because it does its own lookup later.
SmartPtr<YVPointCloud> YVWorkspace::YVWorkspaceImpl::getPointCloud() {
  if (!hasSpatialDatabase()) return {};
  return SmartPtr<YVPointCloud>(new YVPointCloud(*new YVPointCloudImpl(SmartPtr<YVWorkspaceImpl>(this))));
}

// The public entry sets the application's module state before it enters the implementation, whose
// getScan and getPointCloud do not set it themselves. Keep it as the first statement, so that it
// covers the whole call.
SmartPtr<YVScan> YVWorkspace::getScan(const String& name) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getScan(name) : SmartPtr<YVScan>();
}

SmartPtr<YVScan> YVWorkspace::getScan(int index) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getScan(index) : SmartPtr<YVScan>();
}

// Null means either an empty workspace handle or a model without a spatial database.
SmartPtr<YVPointCloud> YVWorkspace::getPointCloud() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return impl_ ? impl_->getPointCloud() : SmartPtr<YVPointCloud>();
}

}  // namespace YV_1_1
