#pragma once
// An app's handle on one point selection of a workspace: one made from a box
// (YVWorkspace::createSelection) or the user's current selection
// (YVWorkspace::getCurrentSelection).
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YVPointSelectionImpl;

class YV_API YVPointSelection : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  explicit YVPointSelection(YVPointSelectionImpl& impl);
  ~YVPointSelection() override;

  // True when both handles stand for the same selection of the model.
  bool operator==(const YVPointSelection& other) const;

  // Internal.
  SmartPtr<YVPointSelectionImpl> getImpl() const;

 private:
  SmartPtr<YVPointSelectionImpl> impl_;
};

}  // namespace YV_1_1
