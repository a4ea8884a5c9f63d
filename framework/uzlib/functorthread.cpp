#include "uzlib/functorthread.h"

#include <mutex>
#include <utility>

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {
namespace {

struct Hook {
  std::mutex lock;
  FunctorThread::RefuseHook hook;
};

Hook& refuseHook() {
  static Hook* h = new Hook();  // lives as long as the process
  return *h;
}

}  // namespace

UZ_IMPLEMENT_CLASS(FunctorThread, L"FunctorThread", ThreadBase, frameworkModule())

FunctorThread::FunctorThread(bool endsWhenIdle) : WorkQueueThread(endsWhenIdle) {}

FunctorThread::~FunctorThread() = default;

bool FunctorThread::addFunctorToQueue(const SmartPtr<GenericFunctor>& functor) {
  if (!functor) return false;
  RefuseHook hook;
  {
    Hook& h = refuseHook();
    std::lock_guard<std::mutex> lock(h.lock);
    hook = h.hook;
  }
  if (hook && hook(*this, *functor)) return false;
  return enqueue(functor);
}

void FunctorThread::setRefuseHook(RefuseHook hook) {
  RefuseHook old;
  Hook& h = refuseHook();
  {
    std::lock_guard<std::mutex> lock(h.lock);
    old = std::exchange(h.hook, std::move(hook));
  }
}

}  // namespace uZv7m5p1i3199t0
