#include "uzlib/observer.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(Observer, L"Observer", BaseNode, frameworkModule())

Observer::Observer(CreateType, const Observer*) {}
Observer::~Observer() = default;

}  // namespace uZv7m5p1i3199t0
