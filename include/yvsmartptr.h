#pragma once
// The smart pointer through which the module and every app hold reference-counted objects.
#include <cstddef>
#include <functional>
#include <utility>

#include "yvbase/basenode.h"

namespace YV_1_1 {

namespace detail {
namespace SmartPtrDetail {
// Selects the overloads that take a BaseNode* without a type check.
struct unsafe_tag {};
}  // namespace SmartPtrDetail
}  // namespace detail

template <class T>
class SmartPtr {
 public:
  using unsafe_tag = detail::SmartPtrDetail::unsafe_tag;
  using element_type = T;

  static const SmartPtr NIL;

  constexpr SmartPtr() noexcept : p_(nullptr) {}
  constexpr SmartPtr(std::nullptr_t) noexcept : p_(nullptr) {}
  SmartPtr(T* p) noexcept : p_(ctorPtr(p)) {}
  SmartPtr(BaseNode* p, unsafe_tag) noexcept : p_(ctorPtr(p, unsafe_tag{})) {}
  SmartPtr(const SmartPtr& o) noexcept : p_(ctorPtr(o.p_)) {}
  SmartPtr(SmartPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  // From a pointer to a derived class.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  SmartPtr(const SmartPtr<U>& o) noexcept : p_(ctorPtr(o.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  SmartPtr(SmartPtr<U>&& o) noexcept : p_(o.release()) {}

  // constexpr so that an empty static (NIL) needs no clean-up registered at load.
  constexpr ~SmartPtr() {
    if (p_) releasePtr(p_);
  }

  SmartPtr& operator=(const SmartPtr& o) noexcept {
    T* fresh = ctorPtr(o.p_);  // the new reference first: self-assignment is harmless
    T* old = p_;
    p_ = fresh;
    releasePtr(old);
    return *this;
  }
  SmartPtr& operator=(SmartPtr&& o) noexcept {
    T* taken = o.p_;
    o.p_ = nullptr;
    T* old = p_;  // null when moving into itself: o.p_ was this one
    p_ = taken;
    releasePtr(old);  // a second reference to the same object is still a reference
    return *this;
  }

  void reset() noexcept {
    T* old = p_;
    p_ = nullptr;
    releasePtr(old);
  }
  void reset(BaseNode* p, unsafe_tag) noexcept {
    T* fresh = ctorPtr(p, unsafe_tag{});
    T* old = p_;
    p_ = fresh;
    releasePtr(old);
  }
  // Hands the reference to the caller; the count is not touched.
  T* release() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void swap(SmartPtr& o) noexcept { std::swap(p_, o.p_); }
  void swap(T*& p) noexcept { std::swap(p_, p); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  operator T*() const noexcept { return p_; }

  const SmartPtr& nonconst() const noexcept { return *this; }
  operator const SmartPtr<const T>&() const noexcept { return *reinterpret_cast<const SmartPtr<const T>*>(this); }

 private:
  static T* ctorPtr(T* p) noexcept {
    if (p) BaseNode::addReference(p);
    return p;
  }
  static T* ctorPtr(BaseNode* p, unsafe_tag) noexcept {
    if (p) BaseNode::addReference(p);
    return static_cast<T*>(p);
  }
  static void releasePtr(T* p) noexcept {
    if (p) BaseNode::releaseReference(p);
  }

  T* p_;
};

// Constant-initialised and constantly destroyed: no module runs code for it at load or unload.
template <class T>
constexpr SmartPtr<T> SmartPtr<T>::NIL{};

template <class T, class U>
bool operator==(const SmartPtr<T>& a, const SmartPtr<U>& b) noexcept {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const SmartPtr<T>& a, const SmartPtr<U>& b) noexcept {
  return a.get() != b.get();
}

// Orders smart pointers by the address of their pointee, as unsigned pointer values.
struct SmartPtrAddressLess {
  template <class T>
  bool operator()(const SmartPtr<T>& a, const SmartPtr<T>& b) const noexcept {
    return std::less<const void*>{}(a.get(), b.get());
  }
};

// A new reference of another static type, or empty when the pointee is not a U.
template <class U, class T>
SmartPtr<U> dynamicPtrCast(const SmartPtr<T>& p) noexcept {
  return SmartPtr<U>(dynamic_cast<U*>(p.get()));
}

}  // namespace YV_1_1
