#pragma once
// The API's array: an element count and an exclusively owned data block. The library fills
// an app's array only through the virtual resize, so storage is allocated and freed by the
// code that built the array object.
#include <cstddef>

#include "yvbase/namespaces.h"

namespace YV_1_1 {

template <class T>
class YVArrayData {
 public:
  explicit YVArrayData(std::size_t n) : elements(new T[n]()) {}
  YVArrayData(const YVArrayData&) = delete;
  YVArrayData& operator=(const YVArrayData&) = delete;
  virtual ~YVArrayData() { delete[] elements; }

  T* elements;
};

template <class T>
class YVArray {
 public:
  YVArray() noexcept = default;
  explicit YVArray(std::size_t n) { resize(n); }
  YVArray(const YVArray& o) { copyFrom(o); }
  virtual ~YVArray() { delete data_; }

  // Drops all elements, then allocates n default-constructed ones.
  virtual void resize(std::size_t n) {
    delete data_;
    data_ = nullptr;
    count_ = 0;
    if (n > 0) {
      data_ = new YVArrayData<T>(n);
      count_ = n;
    }
  }

  virtual YVArray& operator=(const YVArray& o) {
    if (this != &o) {
      delete data_;
      data_ = nullptr;
      count_ = 0;
      copyFrom(o);
    }
    return *this;
  }

  std::size_t size() const noexcept { return count_; }
  T& operator[](std::size_t i) noexcept { return data_->elements[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_->elements[i]; }

 private:
  void copyFrom(const YVArray& o) {
    if (o.count_ == 0) return;
    data_ = new YVArrayData<T>(o.count_);
    count_ = o.count_;
    for (std::size_t i = 0; i < count_; ++i) data_->elements[i] = o.data_->elements[i];
  }

  std::size_t count_ = 0;
  YVArrayData<T>* data_ = nullptr;
};

}  // namespace YV_1_1
