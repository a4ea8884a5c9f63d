/*
 * Wraps a shared implementation object, and compares two selections by the formula their
 * implementations hold.
 */
#include "yvpointselection.h"

#include "core/module_globals.h"
#include "yvpointselectionimpl.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVPointSelection, L"YVPointSelection", BaseNode, theModule())

YVPointSelection::YVPointSelection(YVPointSelectionImpl& impl) : impl_(&impl) {}

YVPointSelection::~YVPointSelection() = default;

bool YVPointSelection::operator==(const YVPointSelection& other) const {
  // A selection without an implementation equals nothing, not even itself.
  return impl_ && other.impl_ && impl_->getFormula() == other.impl_->getFormula();
}

SmartPtr<YVPointSelectionImpl> YVPointSelection::getImpl() const { return impl_; }

}  // namespace YV_1_1
