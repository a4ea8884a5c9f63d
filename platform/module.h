#pragma once
// Loading shared objects and naming them by handle. A module handle is the load base
// of the shared object, as dladdr reports it; the loader and the module itself compute
// the same value.
#include <string>

#include "platform/export.h"
#include "platform/win32types.h"

extern "C" {
extern void* __dso_handle __attribute__((visibility("hidden")));
}

namespace yvplatform {

// Load base of the shared object (or executable) that contains address; null if none.
PLATFORM_API HINSTANCE moduleHandleOf(const void* address);

// Handle of the shared object the calling code is compiled into. Internal linkage, so
// each object refers to its own __dso_handle.
[[maybe_unused]] static HINSTANCE thisModuleHandle() { return moduleHandleOf(&__dso_handle); }

// dlopen(RTLD_NOW | RTLD_LOCAL). A library that exports "yvModuleAttachStatus" and
// reports 0 from it refused its attach: it is closed again and null is returned.
// On failure *error (when given) receives the loader's message.
PLATFORM_API HMODULE loadLibrary(const std::string& path, std::string* error = nullptr);

// The address of an exported symbol of a module loaded by loadLibrary, or null.
PLATFORM_API void* getProcAddress(HMODULE module, const char* name);

// Closes a module loaded by loadLibrary; false for an unknown handle.
PLATFORM_API bool freeLibrary(HMODULE module);

// True while the file is mapped in the process (dlopen with RTLD_NOLOAD).
PLATFORM_API bool isLibraryLoaded(const std::string& path);

// Full path of the shared object or executable with this handle; empty if unknown.
PLATFORM_API std::string modulePath(HINSTANCE module);

// Folder of the running executable.
PLATFORM_API std::string executableDirectory();

}  // namespace yvplatform
