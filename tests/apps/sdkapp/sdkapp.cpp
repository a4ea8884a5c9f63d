// The smallest app: it keeps its host while it runs and says hello in the status line.
#include "yvapp.h"

using namespace YV_1_1;

namespace {
SmartPtr<YVAppHost> s_host;
}

YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE /*module*/) {
  s_host = host;
  s_host->setStatusText(L"sdkapp is running");
  return 0;
}

YV_APP_EXPORT void yvAppShutdown() { s_host = nullptr; }
