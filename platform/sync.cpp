/*
 * Wraps the standard recursive mutex, thread sleep and steady clock, and the kernel's thread id,
 * in calls shaped like Win32's.
 */
#include "platform/sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace yvplatform {

CriticalSection::CriticalSection(DWORD spinCount) : spinCount_(spinCount) {}
CriticalSection::~CriticalSection() = default;
// The mutex is recursive, so a thread that entered twice has to leave twice before another gets
// in.
void CriticalSection::enter() { mutex_.lock(); }
bool CriticalSection::tryEnter() { return mutex_.try_lock(); }
void CriticalSection::leave() { mutex_.unlock(); }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

std::uint64_t GetTickCount64() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace yvplatform
