#pragma once
// Critical sections, sleeping and thread ids.
#include <cstdint>
#include <mutex>

#include "platform/export.h"
#include "platform/win32types.h"

namespace yvplatform {

// A recursive lock with the shape of a Win32 critical section. The spin count is
// accepted and ignored.
class PLATFORM_API CriticalSection {
 public:
  explicit CriticalSection(DWORD spinCount = 0);
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  ~CriticalSection();

  void enter();
  bool tryEnter();
  void leave();
  DWORD spinCount() const { return spinCount_; }

 private:
  std::recursive_mutex mutex_;
  DWORD spinCount_;
};

// Enters a critical section for a scope and keeps the owner's nesting counter: raised
// after entering, lowered before leaving.
class ScopedCriticalSection {
 public:
  ScopedCriticalSection(CriticalSection& cs, int& nesting) : cs_(cs), nesting_(&nesting) {
    cs_.enter();
    ++*nesting_;
  }
  explicit ScopedCriticalSection(CriticalSection& cs) : cs_(cs), nesting_(nullptr) { cs_.enter(); }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;
  ~ScopedCriticalSection() {
    if (nesting_) --*nesting_;
    cs_.leave();
  }

 private:
  CriticalSection& cs_;
  int* nesting_;
};

PLATFORM_API void Sleep(DWORD milliseconds);

// The kernel's id of the calling thread (never 0).
PLATFORM_API DWORD GetCurrentThreadId();

// Monotonic milliseconds.
PLATFORM_API std::uint64_t GetTickCount64();

}  // namespace yvplatform
