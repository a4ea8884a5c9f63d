#pragma once
// Application paths: the host executable, the folder part of a path and the process's
// current folder. Paths are UTF-8 underneath; "\" counts as "/".
#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

// The host executable's full path: the path set with setApplicationFilePath, else the
// running program's own (/proc/self/exe).
UZ_API String getApplicationFilePath();
// Makes getApplicationFilePath answer `path` (tests put the host's folder, and so its
// `Apps` folder, in a temporary folder); the null or empty text restores the real one.
UZ_API void setApplicationFilePath(const String& path);

// The folder part of a path, with its trailing "/" ("/opt/host/bin/host" gives
// "/opt/host/bin/"); the empty text for a path without a folder part.
UZ_API String getDirectory(const String& path);

// The process's current folder (with a trailing "/"), empty when it cannot be read.
UZ_API String getCurrentDirectoryPath();
UZ_API bool setCurrentDirectoryPath(const String& path);

}  // namespace uZv7m5p1i3199t0
