#pragma once
// Checks on names that come from a manifest before they meet the file system.
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

// An app name becomes a folder name: one path component, not empty, not "." or "..", and
// without "/", "\", a double quote or a control character (U+0000-U+001F, U+007F).
bool isSafeAppName(const String& name);

// A path inside the app folder (app_dll, archive entry names): relative, with "/"
// separators, no empty, "." or ".." component, no "\", no drive prefix ("C:"), no control
// character; a trailing "/" only when folderAllowed.
bool isSafeRelativePath(const String& path, bool folderAllowed = false);

}  // namespace uZv7m5p1i3199t0
