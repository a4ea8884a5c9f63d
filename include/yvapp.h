#pragma once
// The entry points of an app. An app is a shared library that defines both, with
// YV_APP_EXPORT, and is built with yv_add_app (cmake/yvapp.cmake):
//
//   #include "yvapp.h"
//   using namespace YV_1_1;
//   static SmartPtr<YVAppHost> s_host;
//   YV_APP_EXPORT int yvAppStartup(SmartPtr<YVAppHost>& host, HINSTANCE module) {
//     s_host = host;               // register tasks, toolbars and listeners here
//     return 0;                    // anything else: the app is not activated
//   }
//   YV_APP_EXPORT void yvAppShutdown() { s_host = nullptr; }
//
// The host resolves both by name when it activates the app: yvAppStartup with the app's
// host object and the app library's module handle (the handle its resources are found
// by); a non-zero result calls yvAppShutdown at once and unloads the library.
// yvAppShutdown runs before the library is unloaded: the app stops its threads and drops
// its references to host objects there.
#include "platform/win32types.h"
#include "yvapphost.h"
#include "yvsmartptr.h"

#define YV_APP_EXPORT extern "C" __attribute__((visibility("default")))

// The names the host looks up.
#define YV_APP_STARTUP_NAME "yvAppStartup"
#define YV_APP_SHUTDOWN_NAME "yvAppShutdown"

YV_APP_EXPORT int yvAppStartup(YV_1_1::SmartPtr<YV_1_1::YVAppHost>& host, HINSTANCE module);
YV_APP_EXPORT void yvAppShutdown();

// The entry points' types, for the loader.
using YVAppStartupFunction = int (*)(YV_1_1::SmartPtr<YV_1_1::YVAppHost>&, HINSTANCE);
using YVAppShutdownFunction = void (*)();
