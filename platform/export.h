#pragma once
// Export macros. On this platform every exported symbol simply gets default visibility;
// the per-library names keep the door open for an import/export split elsewhere.
#define YV_VISIBLE __attribute__((visibility("default")))

#define PLATFORM_API YV_VISIBLE   // platform stand-in (libyvplatform)
#define UZ_API YV_VISIBLE         // framework stand-in, core values, typed attributes (libuzframework)
#define YV_API YV_VISIBLE         // the interfaces library (libyvinterfaces)
// Not API: exported for the project's own tests only (they link the libraries directly; apps
// see include/ alone). Listed apart in tests/core/exports.allow.
#define YV_TEST_API YV_VISIBLE
