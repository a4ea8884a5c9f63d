/*
 * Puts functors on a work-queue thread, after a process-wide hook has had the chance to refuse
 * them.
 */
#include "uzlib/functorthread.h"

#include <utility>

#include "uzlib/lockedvalue.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

LockedValue<FunctorThread::RefuseHook>& refuseHook() {
  static auto* h = new LockedValue<FunctorThread::RefuseHook>();  // lives as long as the process
  return *h;
}

}  // namespace

UZ_IMPLEMENT_CLASS(FunctorThread, L"FunctorThread", ThreadBase, frameworkModule())

FunctorThread::FunctorThread(bool endsWhenIdle) : WorkQueueThread(endsWhenIdle) {}

FunctorThread::~FunctorThread() = default;

bool FunctorThread::addFunctorToQueue(const SmartPtr<GenericFunctor>& functor) {
  if (!functor) return false;
  // The hook is copied out first, so it runs without the lock held and may itself call
  // setRefuseHook without a deadlock.
  const RefuseHook hook = refuseHook().get();
  if (hook && hook(*this, *functor)) return false;
  return enqueue(functor);
}

void FunctorThread::setRefuseHook(RefuseHook hook) { refuseHook().set(std::move(hook)); }

}  // namespace uZv7m5p1i3199t0
