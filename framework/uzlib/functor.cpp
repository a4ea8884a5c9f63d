#include "uzlib/functor.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(GenericFunctor, L"GenericFunctor", BaseNode, frameworkModule())

GenericFunctor::~GenericFunctor() = default;

}  // namespace uZv7m5p1i3199t0
