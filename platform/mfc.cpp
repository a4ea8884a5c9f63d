#include "platform/mfc.h"

#include <atomic>

namespace {
std::atomic<bool> g_failInit{false};
std::atomic<int> g_liveLibraries{0};
AFX_MODULE_STATE g_appState;
// Plain pointer: constant-initialised and without a destructor, so unloaded code never runs.
__thread AFX_MODULE_STATE* t_current = nullptr;
__thread CWinThread* t_thread = nullptr;
}  // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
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

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL systemModule)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(systemModule) {
  g_liveLibraries.fetch_add(1);
}

CDynLinkLibrary::~CDynLinkLibrary() { g_liveLibraries.fetch_sub(1); }

AFX_MODULE_STATE* AfxGetAppModuleState() { return &g_appState; }

AFX_MODULE_STATE* AfxGetModuleState() { return t_current ? t_current : &g_appState; }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : previous_(t_current) { t_current = state; }

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = previous_; }

CWinThread* AfxGetThread() { return t_thread; }

void AfxSetThread(CWinThread* thread) { t_thread = thread; }

namespace mfctest {
void failNextInitExtensionModule(bool fail) { g_failInit.store(fail); }
int liveDynLinkLibraries() { return g_liveLibraries.load(); }
}  // namespace mfctest
