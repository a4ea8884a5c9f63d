#pragma once
// Checks on names that come from a manifest before they meet the file system.
#include <cstddef>
#include <string_view>

#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

// An app name becomes a folder name: one path component, not empty, not "." or "..", and
// without "/", "\", a double quote or a control character (U+0000-U+001F, U+007F), of at
// most MaxAppNameBytes in UTF-8 (a file system's longest name), and not one that the
// installer's temporary folders take.
bool isSafeAppName(const String& name);
// Why the name is not a safe app name (for the log); null when it is.
const wchar_t* appNameProblem(const String& name);
inline constexpr std::size_t MaxAppNameBytes = 255;

// The installer builds an app folder under a temporary name beside its final one and
// renames it into place when it is complete, and renames an app folder it removes to such a
// name before it deletes it (docs/apps.md); a folder of Apps with this prefix is what a
// killed installer left behind.
inline constexpr std::string_view InstallTemporaryPrefix = ".yvinstall-";
inline bool isInstallTemporary(std::string_view folderName) { return folderName.starts_with(InstallTemporaryPrefix); }

// A path inside the app folder (app_dll, archive entry names): relative, with "/"
// separators, no empty, "." or ".." component, no "\", no drive prefix ("C:"), no control
// character; a trailing "/" only when folderAllowed.
bool isSafeRelativePath(const String& path, bool folderAllowed = false);

}  // namespace uZv7m5p1i3199t0
