#pragma once
// Starting a program by its exact path with an argument vector (no shell, no search of
// PATH) and waiting for it to end.
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"

namespace yvplatform {

// Runs the program at `path` with `arguments` (argv[1] onwards; argv[0] is the path) in
// `workingDirectory` (the caller's when empty), its input from /dev/null, and waits for it.
// True when it started and ended; *exitCode receives its exit status (a program ended by a
// signal reports 128 + the signal number). False when it could not be started.
PLATFORM_API bool runProgram(const std::string& path, const std::vector<std::string>& arguments,
                             const std::string& workingDirectory, DWORD* exitCode);

// Starts the program the same way and returns without waiting; a thread of its own
// collects its exit status. False when it could not be started.
PLATFORM_API bool startProgram(const std::string& path, const std::vector<std::string>& arguments,
                               const std::string& workingDirectory);

}  // namespace yvplatform
