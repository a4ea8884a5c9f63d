/*
 * Implements queueable work items, the second of which owns a heap-allocated callable and forwards
 * its call to it.
 */
#include "uzlib/functor.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(GenericFunctor, L"GenericFunctor", BaseNode, frameworkModule())

GenericFunctor::~GenericFunctor() = default;

UZ_IMPLEMENT_CLASS(FunctionPtrFunctor, L"FunctionPtrFunctor", GenericFunctor, frameworkModule())

FunctionPtrFunctor::CallableGeneric::~CallableGeneric() = default;

// Passes false for urgency, so these functors join the ordinary queue.
FunctionPtrFunctor::FunctionPtrFunctor(CallableGeneric* callable) noexcept : GenericFunctor(false), callable_(callable) {}

FunctionPtrFunctor::~FunctionPtrFunctor() { delete callable_; }

void FunctionPtrFunctor::call() {
  if (callable_) callable_->call();
}

}  // namespace uZv7m5p1i3199t0
