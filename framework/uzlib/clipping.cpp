/*
 * Implements the box test that filters points for a collection. Each added box has its bounds
 * copied into the context, and admits later compares points with those copies. The enabled flag is
 * not consulted on the way in, so which boxes apply is the caller's choice.
 */
#include "uzlib/clipping.h"

#include "uzlib/modelcontext.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS_EX(ClippingBox, L"ClippingBox", Object::Class(), frameworkModule(), new ClippingBox())

ClippingBox::ClippingBox(CreateType type, const ClippingBox* source) : Object(type, source) {
  if (source != nullptr) {
    enabled_.store(source->isClippingBoxEnabled());
    box_ = source->box_;
  }
}

ClippingBox::~ClippingBox() = default;

UZ_IMPLEMENT_CLASS(PersistableClippingBoxContext, L"PersistableClippingBoxContext", BaseNode, frameworkModule())

PersistableClippingBoxContext::PersistableClippingBoxContext(int, void*) {}

PersistableClippingBoxContext::~PersistableClippingBoxContext() = default;

void PersistableClippingBoxContext::addDataBase(const SmartPtr<ScanPointOctDataBase>& database) {
  if (database) databases_.push_back(database);
}

void PersistableClippingBoxContext::addClippingBox(const SmartPtr<ClippingBox>& box, bool) {
  if (box) boxes_.push_back(box->getBox());
}

bool PersistableClippingBoxContext::admits(const Vec3d<double>& p) const noexcept {
  if (boxes_.empty()) return true;
  // The boxes form a union: with x ranges 0 to 1 and 5 to 6, x = 5 passes through the second box
  // and x = 3 fails both.
  for (const YVBoundingBoxTemplate<double>& b : boxes_)
    if (p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z && p.z <= b.max.z)
      return true;
  return false;
}

}  // namespace uZv7m5p1i3199t0
