#pragma once
// The work behind a point selection handle: the model's selection formula and the
// workspace it belongs to (the source of the model context).
#include "platform/export.h"
#include "private_files/yvworkspaceimpl.h"
#include "uzlib/selection.h"
#include "yvbase/basenode.h"
#include "yvpointselection.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class YV_TEST_API YVPointSelectionImpl : public BaseNode {
 public:
  YVPointSelectionImpl(SmartPtr<uZ::PtSelectionFormula> formula, SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace)
      : formula_(std::move(formula)), workspace_(std::move(workspace)) {}
  ~YVPointSelectionImpl() override = default;

  // A block iterator for a block result, else a spatial one for a spatial result; null
  // without a ready result.
  virtual SmartPtr<YVPointIterator> iterator();
  // The result of the formula's job, or null.
  SmartPtr<uZ::PtSelection3d> findResultSelection() const;

  const SmartPtr<uZ::PtSelectionFormula>& getFormula() const noexcept { return formula_; }
  const SmartPtr<YVWorkspace::YVWorkspaceImpl>& getWorkspace() const noexcept { return workspace_; }

 private:
  SmartPtr<uZ::PtSelectionFormula> formula_;
  SmartPtr<YVWorkspace::YVWorkspaceImpl> workspace_;
};

}  // namespace YV_1_1
