#pragma once
// Test programs link the interfaces library, so it attaches when the program starts, before
// any host exists: in that stand-alone mode it blocks dialogs and progress bars. A host
// loads the library after registering its application object; this environment attaches
// the library once more in that order, so that the suite sees it as inside the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/win32types.h"
#include "uzlib/appinterface.h"
#include "uzlib/models.h"
#include "yvsmartptr.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace yvtest {

class InsideTheHost : public ::testing::Environment {
 public:
  void SetUp() override {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&DllMain), &info), 0);
    auto* module = static_cast<HINSTANCE>(info.dli_fbase);
    ASSERT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
    uZ::Models* models = uZ::Models::instance();
    YV_1_1::SmartPtr<uZ::AppInterface> host(new uZ::AppInterface());
    host->setAppType(uZ::AppInterface::AppTypeHost);
    models->addApp(host.get(), true);
    ASSERT_TRUE(DllMain(module, DLL_PROCESS_ATTACH, nullptr));
    models->rmApp(host.get());
  }
};

}  // namespace yvtest
