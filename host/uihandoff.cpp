#include "uihandoff.h"

#include "core/module_globals.h"
#include "eventhandoff.h"
#include "platform/mfc.h"
#include "platform/sync.h"
#include "uzbase/mainthreadid.h"
#include "uzlib/allocmain.h"
#include "uzlib/appinterface.h"
#include "uzlib/delayedoperations.h"
#include "uzlib/functor.h"
#include "uzlib/models.h"

namespace YV_1_1 {

bool isUiThread() {
  DWORD ui = uZ::MainThreadIdContainer::mainThreadID.load();
  if (ui == 0) {
    if (const AFX_MODULE_STATE* state = AfxGetModuleState(); state && state->m_pCurrentWinApp) {
      ui = state->m_pCurrentWinApp->m_nThreadID;
      if (ui != 0) uZ::MainThreadIdContainer::mainThreadID.store(ui);
    }
  }
  return ui != 0 && ui == yvplatform::GetCurrentThreadId();
}

bool handOffToUiThread(const std::function<void()>& recall, int line) {
  SmartPtr<uZ::ModelContext> context = theModels()->context(uZ::Models::CurrentContext);
  uZ::SyncAll sync(/*flag=*/false, context);
  uZ::AppInterface* app = theMainApp();
  SmartPtr<uZ::DelayedAppInterfaceOperations> queue = app ? app->getDelayedOperations() : nullptr;
  if (!queue) return false;

  SmartPtr<uZ::GenericFunctor> functor(uZ::FunctionPtrFunctor::create(recall));
  const bool ran = queue->delayOperation(functor, /*wait=*/true, context);
  logFunctorHandOff(L"Adding Functor %x to UI queue.", functor.get(), "yvapphostimpl", line);
  return ran;
}

}  // namespace YV_1_1
