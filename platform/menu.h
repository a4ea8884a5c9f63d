#pragma once
// Menus under their Win32 and MFC names: menus loaded from a module's menu resource
// (platform/resources.h) or built in code, named by HMENU handles of the handle table. A
// popup belongs to the menu that holds it and is destroyed with it; a stale handle reads as
// an empty menu. TrackPopupMenu asks the user responder (platform/userinteraction.h).
#include <map>
#include <memory>
#include <string>

#include "platform/export.h"
#include "platform/win32types.h"

class CWnd;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RETURNCMD = 0x0100;

// The menu resource `name` (MAKEINTRESOURCEW id) of the module; null when there is none.
PLATFORM_API HMENU LoadMenuW(HINSTANCE module, const wchar_t* name);
PLATFORM_API HMENU CreatePopupMenu();
PLATFORM_API HMENU CreateMenu();
// MF_STRING with a command id, MF_SEPARATOR, or MF_POPUP with the popup's handle as id
// (the menu then owns the popup).
PLATFORM_API BOOL AppendMenuW(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const wchar_t* text);
// Removes an entry by position or by command id (searching the popups too); a removed
// popup is not destroyed. FALSE when there is no such entry.
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Destroys the menu and the popups it holds.
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL IsMenu(HMENU menu);
PLATFORM_API int GetMenuItemCount(HMENU menu);
// The command id at a position; -1 (all bits) for a popup, a separator's 0, -1 out of range.
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
// The text of an entry by position or by command id; empty when there is none.
PLATFORM_API std::wstring GetMenuStringW(HMENU menu, UINT item, UINT flags);
// With TPM_RETURNCMD: the chosen command id, 0 when nothing was chosen. Without it the
// choice goes to the owner as WM_COMMAND (posted) and the answer is TRUE when there was one.
PLATFORM_API UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

class PLATFORM_API CMenu {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  // Destroys the menu it is attached to.
  virtual ~CMenu();

  BOOL Attach(HMENU menu);
  HMENU Detach();
  HMENU GetSafeHmenu() const noexcept { return m_hMenu; }
  BOOL DestroyMenu();
  BOOL LoadMenuW(HINSTANCE module, UINT id);
  BOOL CreatePopupMenu();
  BOOL AppendMenuW(UINT flags, std::uintptr_t idOrPopup, const wchar_t* text);
  BOOL RemoveMenu(UINT position, UINT flags);
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  // A wrapper of the popup at the position that lives as long as this object and does not
  // own the popup; null when there is none.
  CMenu* GetSubMenu(int position);

  HMENU m_hMenu = nullptr;

 private:
  std::map<HMENU, std::unique_ptr<CMenu>> popups_;
};
