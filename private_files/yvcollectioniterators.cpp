#include "private_files/yvcollectioniterators.h"

#include <mutex>

#include "attributes/attr.h"
#include "core/module_globals.h"
#include "platform/sync.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/clipping.h"
#include "uzlib/object.h"
#include "uzlib/taskmanager.h"

namespace YV_1_1 {
namespace {

// The host's clipping setting; false without a host application or the attribute.
bool clippingOn(uZ::ModelContext& context) {
  uZ::AllocMain lock(true, &context);
  uZ::AppInterface* app = theMainApp();
  if (app == nullptr) return false;
  // The application object's attributes are guarded by its own lock, after the model lock.
  std::lock_guard<std::recursive_mutex> own(app->attributeLock());
  auto* setting = dynamic_cast<uZ::Attr<bool>*>(app->getAttribute(uZ::AppInterface::ClippingToken));
  return setting != nullptr && setting->valueHolder()->value;
}

// With the setting on, the restriction of the clipping boxes at or below the model's root
// (the stand-in has no active view whose object would take its place): null when the
// setting is off or there is no box; a context without boxes when none is enabled.
SmartPtr<uZ::PersistableClippingBoxContext> clippingFor(
    uZ::ModelContext& context, const std::vector<SmartPtr<uZ::ScanPointOctDataBase>>& databases) {
  if (!clippingOn(context)) return {};
  uZ::AllocMain lock(true, &context);
  SmartPtr<uZ::RootObject> viewed = context.root();
  if (!viewed) return {};
  uZ::CreateObjList boxes(0, -1);
  viewed->classTypeVisitor(boxes, uZ::ClippingBox::Class(), 1);
  if (boxes.size() == 0) return {};
  SmartPtr<uZ::PersistableClippingBoxContext> clipping(new uZ::PersistableClippingBoxContext(0, nullptr));
  for (const SmartPtr<uZ::ScanPointOctDataBase>& db : databases) clipping->addDataBase(db);
  for (const SmartPtr<uZ::Object>& o : boxes.objects()) {
    if (!o->getClassType()->isDerivedFrom(uZ::ClippingBox::Class())) continue;
    SmartPtr<uZ::ClippingBox> box(static_cast<uZ::ClippingBox*>(o.get()));
    if (box->isClippingBoxEnabled()) clipping->addClippingBox(box, true);
  }
  return clipping;
}

}  // namespace

CollectedPoints::~CollectedPoints() { stop(); }

bool CollectedPoints::start(const SmartPtr<uZ::CollectPointsJob>& job, uZ::ModelContext& context) {
  if (!job) return false;
  SmartPtr<uZ::JobManagerInterface> jobs = context.getJobManagerInterface();
  SmartPtr<uZ::JobManagerCompletion> completion =
      jobs ? jobs->getCompletionJobManager() : SmartPtr<uZ::JobManagerCompletion>();
  if (!completion) return false;
  if (failureCode(completion->startJob(SmartPtr<uZ::JobObjectAttrContainer>(job.get()), true)) != 0) return false;
  job_ = job;
  return true;
}

void CollectedPoints::stop() noexcept {
  if (job_) job_->abort();  // a finished job stays as it is
  job_.reset();
  std::vector<uZ::CollectPointsJob::Record>().swap(batch_);
  next_ = 0;
  last_ = -1;
}

bool CollectedPoints::next(YVPointXYZRGB& point) {
  if (next_ <= last_) {
    point = YVPointXYZRGB::fromScanPoint(batch_[static_cast<std::size_t>(next_++)]);
    return true;
  }
  if (!job_) return false;
  while (!job_->isComplete() && !job_->isAborted() && job_->numCollectedPoints() == 0)
    yvplatform::Sleep(PollMilliseconds);
  // Points collected before an abort are still served.
  if (job_->numCollectedPoints() == 0) return false;
  job_->moveCollectedPoints(batch_);
  if (batch_.empty()) return false;
  last_ = static_cast<std::int64_t>(batch_.size()) - 1;
  point = YVPointXYZRGB::fromScanPoint(batch_[0]);
  next_ = 1;
  return true;
}

UZ_IMPLEMENT_CLASS(YVPointCloudIterator, L"YVPointCloudIterator", YVPointIterator, theModule())

YVPointCloudIterator::YVPointCloudIterator(const SmartPtr<uZ::ScanPointOctDataBase>& database,
                                           const SmartPtr<uZ::ModelContext>& context)
    : context_(context) {
  if (!database || !context) return;
  SmartPtr<uZ::CollectPointsJob> job = uZ::CollectPointsJob::create(*database, clippingFor(*context, {database}));
  if (!job) return;
  job->setNormalRequested(false);
  if (points_.start(job, *context)) source_ = database;
}

YVPointCloudIterator::~YVPointCloudIterator() {
  // The iterator's own context, not whichever is current on this thread: that one may be
  // another workspace's, or none.
  uZ::AllocMain lock(true, context_);
  points_.stop();
  source_.reset();
}

bool YVPointCloudIterator::next() { return points_.next(current_); }

UZ_IMPLEMENT_CLASS(YVSpatialSelectionIterator, L"YVSpatialSelectionIterator", YVPointIterator, theModule())

YVSpatialSelectionIterator::YVSpatialSelectionIterator(const SmartPtr<uZ::PtSelectionOctree>& selection,
                                                       const SmartPtr<uZ::ModelContext>& context) {
  if (!selection || !context) return;
  SmartPtr<uZ::PersistableClippingBoxContext> clipping = clippingFor(*context, selection->getDataBases());
  if (points_.start(uZ::CollectPointsJob::create(*selection, clipping), *context)) source_ = selection;
}

YVSpatialSelectionIterator::~YVSpatialSelectionIterator() {
  points_.stop();
  source_.reset();
}

bool YVSpatialSelectionIterator::next() { return points_.next(current_); }

}  // namespace YV_1_1
