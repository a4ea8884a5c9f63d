#pragma once
// An app's handle on one point selection of a workspace: one made from a box
// (YVWorkspace::createSelection) or the user's current selection
// (YVWorkspace::getCurrentSelection). Its iterator walks the selected cells scan by scan
// (a block selection, points in global coordinates) or collects the selected points in the
// background (a spatial selection); it is null while the selection has no ready result.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvpointaccess.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YVPointSelectionImpl;

class YV_API YVPointSelection : public YVPointAccess, public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit YVPointSelection(YVPointSelectionImpl& impl);
  ~YVPointSelection() override;

  // True when both handles stand for the same selection of the model.
  bool operator==(const YVPointSelection& other) const;

  SmartPtr<YVPointIterator> iterator() override;

  // Internal.
  SmartPtr<YVPointSelectionImpl> getImpl() const;

 private:
  SmartPtr<YVPointSelectionImpl> impl_;
};

}  // namespace YV_1_1
