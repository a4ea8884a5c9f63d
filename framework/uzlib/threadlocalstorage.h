#pragma once
// The framework's per-thread record. A thread has a record only after createData(); until
// then getData() answers null, which callers treat as "notify mode off, noDelete clear".
//
// The record lives in a trivially destructible thread_local, so no destructor runs at
// thread exit (libraries that are unloaded must not register any).
#include <cstdint>

#include "platform/export.h"
#include "yvbase/namespaces.h"

namespace uZv7m5p1i3199t0 {

struct ThreadDataType {
  // Non-zero while the thread runs in notify mode.
  std::uint32_t notifyMode = 0;
  // Set by whoever keeps the memory of attributes released on this thread.
  std::uint8_t noDelete = 0;
};

class UZ_API ThreadLocalStorage {
 public:
  // The process's storage (never null in this framework).
  static ThreadLocalStorage* the() noexcept;

  // The calling thread's record, or null when it has none.
  ThreadDataType* getData() noexcept;
  // The calling thread's record, created (all clear) when missing.
  ThreadDataType* createData() noexcept;
  // Forgets the calling thread's record.
  void removeData() noexcept;

 private:
  ThreadLocalStorage() = default;
};

}  // namespace uZv7m5p1i3199t0
