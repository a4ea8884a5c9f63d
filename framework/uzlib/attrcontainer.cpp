#include "uzlib/attrcontainer.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(AttrContainer, L"AttrContainer", Observer, frameworkModule())

AttrContainer::AttrContainer(CreateType type, const AttrContainer* source) : Observer(type, source) {}
AttrContainer::~AttrContainer() = default;

}  // namespace uZv7m5p1i3199t0
