#pragma once
// The namespaces of the system: YV_1_1 for the public API and the base library,
// uZv7m5p1i3199t0 (uZ) for the framework and app management, uZ3dv7m5p1i3199t0 (uZ3d)
// for the 3D viewer library.
namespace YV_1_1 {}
namespace uZv7m5p1i3199t0 {
using namespace ::YV_1_1;
}
namespace uZ = uZv7m5p1i3199t0;
namespace uZ3dv7m5p1i3199t0 {
using namespace ::YV_1_1;
using namespace ::uZv7m5p1i3199t0;
}
namespace uZ3d = uZ3dv7m5p1i3199t0;
