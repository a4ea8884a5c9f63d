// The smallest app: it starts and stops.
#include "yvapp.h"

YV_APP_EXPORT int yvAppStartup(YV_1_1::SmartPtr<YV_1_1::YVAppHost>&, HINSTANCE) { return 0; }

YV_APP_EXPORT void yvAppShutdown() {}
