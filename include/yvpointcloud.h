#pragma once
// An app's handle on all points of the workspace. Its iterator collects them in the
// background, in batches, in global coordinates; it yields nothing when the workspace has
// no point database (any more).
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvpointaccess.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YVPointCloudImpl;

class YV_API YVPointCloud : public YVPointAccess, public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit YVPointCloud(YVPointCloudImpl& impl);
  ~YVPointCloud() override;

  // True when both handles belong to the same workspace.
  bool operator==(const YVPointCloud& other) const;

  SmartPtr<YVPointIterator> iterator() override;

  // Internal.
  SmartPtr<YVPointCloudImpl> getImpl() const;

 private:
  SmartPtr<YVPointCloudImpl> impl_;
};

}  // namespace YV_1_1
