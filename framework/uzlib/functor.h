#pragma once
// Reference-counted work items, run by the thread that takes them.
#include <utility>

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

// A work item that runs a callable object it owns; the callable dies with the functor.
class UZ_API FunctionPtrFunctor : public GenericFunctor {
  UZ_DECLARE_CLASS()
 public:
  class UZ_API CallableGeneric {
   public:
    CallableGeneric() = default;
    CallableGeneric(const CallableGeneric&) = delete;
    CallableGeneric& operator=(const CallableGeneric&) = delete;
    virtual ~CallableGeneric();
    virtual void call() = 0;
  };

  // Any callable without arguments.
  template <class F>
  class Callable final : public CallableGeneric {
   public:
    explicit Callable(F f) : f_(std::move(f)) {}
    void call() override { f_(); }

   private:
    F f_;
  };

  // Takes ownership of the callable (null: a functor that does nothing).
  explicit FunctionPtrFunctor(CallableGeneric* callable) noexcept;
  ~FunctionPtrFunctor() override;

  void call() override;

  template <class F>
  static FunctionPtrFunctor* create(F f) {
    return new FunctionPtrFunctor(new Callable<F>(std::move(f)));
  }

 private:
  CallableGeneric* callable_;
};

}  // namespace uZv7m5p1i3199t0
