#pragma once
// The MFC extension-module plumbing the module's start-up uses: the extension-module
// record, the dynamic-link-library object and module states. Module states only record
// which module is current on a thread; resources are looked up through them later.
#include <cstdint>

#include "platform/export.h"
#include "platform/win32types.h"

struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
  void* pFirstSharedClass = nullptr;
  void* pFirstSharedFactory = nullptr;
};

// Binds the record to the module. Fails when a test asked it to (see mfctest).
PLATFORM_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
PLATFORM_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// A module that takes part in the resource search chain while this object lives.
class PLATFORM_API CDynLinkLibrary {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL systemModule = FALSE);
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;
  virtual ~CDynLinkLibrary();

  HMODULE m_hModule;
  HMODULE m_hResource;
  BOOL m_bSystem;
};

// The module whose resources hold `name` of that type (platform/resources.h RT_*): the
// current module state's resource module, else each live CDynLinkLibrary's in the order
// they were made; the current state's resource module when none holds it.
PLATFORM_API HINSTANCE AfxFindResourceHandle(const wchar_t* name, std::uint16_t type);

class CWnd;

// An MFC thread object: the thread it runs on and its main window.
class CWinThread {
 public:
  DWORD m_nThreadID = 0;
  CWnd* m_pMainWnd = nullptr;
};

// The MFC application object, the thread object of the UI thread.
class CWinApp : public CWinThread {};

// The calling thread's thread object (set with AfxSetThread), or null.
PLATFORM_API CWinThread* AfxGetThread();
// Makes `thread` the calling thread's thread object (null: none).
PLATFORM_API void AfxSetThread(CWinThread* thread);

struct AFX_MODULE_STATE {
  HMODULE hCurrentResourceHandle = nullptr;
  // The module's application object, null when it has none.
  CWinApp* m_pCurrentWinApp = nullptr;
};

// The application's module state (the host program's).
PLATFORM_API AFX_MODULE_STATE* AfxGetAppModuleState();
// The module state current on the calling thread (the application's unless switched).
PLATFORM_API AFX_MODULE_STATE* AfxGetModuleState();

// Makes a module state current on the calling thread for a scope.
class PLATFORM_API AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;
  ~AFX_MAINTAIN_STATE2();

 private:
  AFX_MODULE_STATE* previous_;
};

namespace mfctest {
// The next AfxInitExtensionModule fails (tests of a refused attach).
PLATFORM_API void failNextInitExtensionModule(bool fail);
// Number of CDynLinkLibrary objects alive.
PLATFORM_API int liveDynLinkLibraries();
}  // namespace mfctest
