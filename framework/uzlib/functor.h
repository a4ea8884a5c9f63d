#pragma once
// A reference-counted work item, run by the thread that takes it.
#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"

namespace uZv7m5p1i3199t0 {

class UZ_API GenericFunctor : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // An urgent functor is queued ahead of the ordinary ones.
  explicit GenericFunctor(bool urgent = false) noexcept : urgent_(urgent) {}
  ~GenericFunctor() override;

  // The work. Runs once, on the thread that took the functor.
  virtual void call() = 0;

  bool isUrgent() const noexcept { return urgent_; }

 private:
  bool urgent_;
};

}  // namespace uZv7m5p1i3199t0
