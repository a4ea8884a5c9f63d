#pragma once
// Status codes of the app-management operations (AppManager, AppPackage and its
// subclasses). failureCode (yvvaluetypes.h) clears 0 and a few benign codes, 23 and 24
// among them.
namespace uZv7m5p1i3199t0 {

inline constexpr int kAppOk = 0;
inline constexpr int kAppFailed = 1;         // generic failure; also an unreadable package file
inline constexpr int kAppNoPackage = 3;      // no package object
inline constexpr int kAppIncompatible = 20;  // needs a newer host API, or no package class for it
inline constexpr int kAppCancelled = 23;     // the user declined
inline constexpr int kAppCancelledToo = 24;  // treated like kAppCancelled
inline constexpr int kAppManifestMissing = 0x8800;
inline constexpr int kAppManifestUnreadable = 0x8801;  // also: a manifest whose name or app_dll is unsafe
inline constexpr int kAppDllMissing = 0x8802;
inline constexpr int kAppDllNotLoadable = 0x8803;      // also: an entry point missing, yvAppStartup failed
inline constexpr int kAppAlreadyInstalled = 0x8804;    // also: the package names no app
inline constexpr int kAppFolderInaccessible = 0x880A;  // the Apps folder, or the installer failed

}  // namespace uZv7m5p1i3199t0
