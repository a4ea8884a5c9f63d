/*
 * Tracks the modules that take part in resource lookup and the module state and thread object of
 * each thread. CDynLinkLibrary objects enter a process-wide list, guarded by a mutex, when
 * constructed and leave it when destroyed; AfxFindResourceHandle searches a copy of that list
 * after the current state's module. The current state and thread object are thread-local, so
 * switching them takes no lock.
 */
#include "platform/mfc.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "platform/resources.h"

namespace {
std::atomic<bool> g_failInit{false};
std::atomic<int> g_liveLibraries{0};
AFX_MODULE_STATE g_appState;
// Plain pointer: constant-initialised and without a destructor, so unloaded code never runs.
__thread AFX_MODULE_STATE* t_current = nullptr;
__thread CWinThread* t_thread = nullptr;

struct Libraries {
  std::mutex lock;
  std::vector<const CDynLinkLibrary*> live;
};

Libraries& libraries() {
  static Libraries* l = new Libraries;  // never destroyed: libraries may go during exit
  return *l;
}

bool holds(HINSTANCE module, const wchar_t* name, std::uint16_t type) {
  if (module == nullptr) return false;
  if (yvplatform::IS_INTRESOURCE(name))
    return yvplatform::findResource(module, type, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name)))
        .has_value();
  std::string utf8;
  // Resource names are compared as bytes, so a character outside ASCII turns into '?' and does not
  // match its UTF-8 form.
  for (const wchar_t* c = name; *c; ++c) utf8.push_back(static_cast<char>(*c < 0x80 ? *c : '?'));
  return yvplatform::findResource(module, type, utf8).has_value();
}
}  // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  // The exchange clears the request as it reads it, so one request fails one call, and the record
  // stays as it was.
  if (g_failInit.exchange(false)) return FALSE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) {
  state.bInitialized = FALSE;
  state.hModule = nullptr;
  state.hResource = nullptr;
}

// The handles are copied here, so the record must be initialised first; AfxTermExtensionModule
// does not change them later.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL systemModule)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(systemModule) {
  g_liveLibraries.fetch_add(1);
  Libraries& l = libraries();
  std::lock_guard<std::mutex> guard(l.lock);
  l.live.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  g_liveLibraries.fetch_sub(1);
  Libraries& l = libraries();
  std::lock_guard<std::mutex> guard(l.lock);
  l.live.erase(std::remove(l.live.begin(), l.live.end(), this), l.live.end());
}

HINSTANCE AfxFindResourceHandle(const wchar_t* name, std::uint16_t type) {
  const HINSTANCE current = AfxGetModuleState()->hCurrentResourceHandle;
  if (holds(current, name, type)) return current;
  // Copied so that the lookups, which call the loader and the modules' own code, run without
  // holding the list's lock.
  std::vector<HINSTANCE> modules;
  {
    Libraries& l = libraries();
    std::lock_guard<std::mutex> guard(l.lock);
    for (const CDynLinkLibrary* library : l.live) modules.push_back(library->m_hResource);
  }
  for (HINSTANCE module : modules) {
    if (holds(module, name, type)) return module;
  }
  return current;
}

AFX_MODULE_STATE* AfxGetAppModuleState() { return &g_appState; }

AFX_MODULE_STATE* AfxGetModuleState() { return t_current ? t_current : &g_appState; }

// Saves the raw pointer, null included, so the outermost scope restores the fallback to the
// application's state. Nested scopes must end in reverse order on the same thread.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(t_current) { t_current = state; }

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = previous_; }

CWinThread* AfxGetThread() { return t_thread; }

void AfxSetThread(CWinThread* thread) { t_thread = thread; }

namespace mfctest {
void failNextInitExtensionModule(bool fail) { g_failInit.store(fail); }
int liveDynLinkLibraries() { return g_liveLibraries.load(); }
}  // namespace mfctest
