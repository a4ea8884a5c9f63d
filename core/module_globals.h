#pragma once
// What the whole interfaces library reaches through: its one Module, the framework's
// registry and the host application object.
#include "yvbase/module.h"
#include "yvbase/namespaces.h"

namespace uZv7m5p1i3199t0 {
class AppInterface;
class Models;
}  // namespace uZv7m5p1i3199t0

namespace YV_1_1 {

// The library's Module (created on first use, destroyed last at unloading); every class
// descriptor of the library registers with it.
Module& theModule();

// The framework's registry, created with one pinned reference when it does not exist yet.
// The first call happens during start-up, before threads use it.
uZv7m5p1i3199t0::Models* theModels();

// The application object the registry holds (null when none is registered).
uZv7m5p1i3199t0::AppInterface* theMainApp();

}  // namespace YV_1_1
