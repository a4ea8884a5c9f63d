#pragma once
// Random bytes from the operating system, for anything an attacker must not predict.
#include <cstddef>

#include "platform/export.h"

namespace yvplatform {

// Fills buffer with length bytes from the kernel's generator (getrandom). False, with
// the buffer in an unspecified state, when the kernel refuses.
PLATFORM_API bool randomBytes(void* buffer, std::size_t length);

}  // namespace yvplatform
