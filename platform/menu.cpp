/*
 * Keeps each menu as a list of entries behind a handle of the handle table, offers Win32-style
 * functions on those handles, and adds CMenu as an owning wrapper. Functions that read or change
 * entries first resolve the handle to a shared pointer and then lock that one menu, so a menu
 * destroyed meanwhile stays in memory until the call ends. LoadMenuW builds its menu through the
 * same AppendMenuW that callers use. Walks into popups copy the popup handles and release the
 * parent's lock first, so two menus are not locked at once.
 */
#include "platform/menu.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/handles.h"
#include "platform/icon.h"
#include "platform/resources.h"
#include "platform/sync.h"
#include "platform/userinteraction.h"
#include "platform/utf8.h"
#include "platform/window.h"

namespace {

using yvplatform::HandleKind;
using yvplatform::HandleTable;

struct MenuEntry {
  // Entries made by AppendMenuW carry at most MF_POPUP and MF_SEPARATOR here; 0 means a plain
  // command.
  UINT flags = MF_STRING;
  UINT id = 0;
  HMENU popup = nullptr;  // owned by the menu that holds the entry
  std::wstring text;
};

struct MenuObject {
  std::mutex lock;  // menus are used on the UI thread; the lock keeps a stray caller safe
  std::vector<MenuEntry> entries;
};

std::uintptr_t value(HMENU m) { return reinterpret_cast<std::uintptr_t>(m); }

// The result points at the MenuObject but shares ownership with the table entry's keep pointer, so
// it stays valid after the handle is removed.
std::shared_ptr<MenuObject> menuOf(HMENU menu) {
  HandleTable::Entry e = HandleTable::resolve(HandleKind::Menu, value(menu));
  if (e.object == nullptr) return nullptr;
  return std::shared_ptr<MenuObject>(std::const_pointer_cast<void>(e.keep), static_cast<MenuObject*>(e.object));
}

HMENU newMenu() {
  auto object = std::make_shared<MenuObject>();
  // Taken before the call below, where the pointer is moved from and argument order is not fixed.
  MenuObject* raw = object.get();
  return reinterpret_cast<HMENU>(
      HandleTable::add(HandleKind::Menu, raw, std::move(object), yvplatform::GetCurrentThreadId()));
}

void fill(HMENU menu, const std::vector<yvplatform::MenuItem>& items) {
  for (const yvplatform::MenuItem& item : items) {
    const std::wstring text = yvplatform::fromUtf8(item.text);
    // Tested before Separator, so an item with both flags becomes a popup. Its own id is dropped
    // because that argument carries the popup's handle.
    if (item.flags & yvplatform::MenuItem::Popup) {
      HMENU popup = CreatePopupMenu();
      fill(popup, item.items);
      AppendMenuW(menu, MF_POPUP, value(popup), text.c_str());
    } else if (item.flags & yvplatform::MenuItem::Separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, MF_STRING, item.id, text.c_str());
    }
  }
}

// The entry a position or command id names, in this menu or (by command) in its popups.
template <class Visit>
bool visitEntry(HMENU menu, UINT item, UINT flags, Visit visit, int depth = 0) {
  std::shared_ptr<MenuObject> m = menuOf(menu);
  // The depth limit also ends a walk through popups that lead back to themselves.
  if (!m || depth > 16) return false;
  std::vector<HMENU> popups;
  {
    std::lock_guard<std::mutex> guard(m->lock);
    // A position counts in this menu alone; the popups are not searched.
    if (flags & MF_BYPOSITION) {
      if (item >= m->entries.size()) return false;
      // The visitor runs under the menu's lock, which is not recursive, so it must not call a menu
      // function on the same menu.
      visit(m->entries, item);
      return true;
    }
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
      // Separators and popups keep id 0, so without this test a search for command 0 would hit
      // them.
      if (!(m->entries[i].flags & (MF_POPUP | MF_SEPARATOR)) && m->entries[i].id == item) {
        // The visitor may erase entry i, so the loop has to end here.
        visit(m->entries, i);
        return true;
      }
      if (m->entries[i].popup) popups.push_back(m->entries[i].popup);
    }
  }
  // Popups come after the whole menu: if a popup holding command 7 stands before a direct entry 7,
  // the direct entry is the one found.
  for (HMENU popup : popups) {
    if (visitEntry(popup, item, flags, visit, depth + 1)) return true;
  }
  return false;
}

}  // namespace

HMENU LoadMenuW(HINSTANCE module, const wchar_t* name) {
  if (!yvplatform::IS_INTRESOURCE(name)) return nullptr;
  const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
  std::optional<std::vector<yvplatform::MenuItem>> items = yvplatform::loadMenu(module, id);
  if (!items) return nullptr;
  HMENU menu = CreateMenu();
  fill(menu, *items);
  return menu;
}

HMENU CreatePopupMenu() { return newMenu(); }
HMENU CreateMenu() { return newMenu(); }

BOOL AppendMenuW(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const wchar_t* text) {
  std::shared_ptr<MenuObject> m = menuOf(menu);
  if (!m) return FALSE;
  MenuEntry entry;
  entry.flags = flags & (MF_POPUP | MF_SEPARATOR);
  if (flags & MF_POPUP) {
    entry.popup = reinterpret_cast<HMENU>(idOrPopup);
  } else {
    entry.id = static_cast<UINT>(idOrPopup);
  }
  // A null text, usual for separators, is stored as an empty string; building a wstring from null
  // is undefined.
  entry.text = text ? text : L"";
  std::lock_guard<std::mutex> guard(m->lock);
  m->entries.push_back(std::move(entry));
  return TRUE;
}

// Erasing the entry drops the menu's record of a popup, so a caller who still needs that handle
// must fetch it with GetSubMenu first.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return visitEntry(menu, position, flags,
                    [](std::vector<MenuEntry>& entries, std::size_t i) {
                      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                    })
             ? TRUE
             : FALSE;
}

BOOL DestroyMenu(HMENU menu) {
  std::shared_ptr<MenuObject> m = menuOf(menu);
  // The handle goes first, so later calls with it fail, while m keeps the entries readable for the
  // loop below.
  if (!m || !HandleTable::remove(HandleKind::Menu, value(menu))) return FALSE;
  std::vector<HMENU> popups;
  {
    std::lock_guard<std::mutex> guard(m->lock);
    for (const MenuEntry& e : m->entries)
      if (e.popup) popups.push_back(e.popup);
  }
  // Runs after the lock is released. Results are ignored: a popup already destroyed elsewhere just
  // answers FALSE.
  for (HMENU popup : popups) DestroyMenu(popup);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return menuOf(menu) ? TRUE : FALSE; }

int GetMenuItemCount(HMENU menu) {
  std::shared_ptr<MenuObject> m = menuOf(menu);
  // Separates a bad handle from a menu without entries, which gives 0.
  if (!m) return -1;
  std::lock_guard<std::mutex> guard(m->lock);
  return static_cast<int>(m->entries.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  UINT id = static_cast<UINT>(-1);
  if (position < 0) return id;
  visitEntry(menu, static_cast<UINT>(position), MF_BYPOSITION, [&](std::vector<MenuEntry>& entries, std::size_t i) {
    if (!(entries[i].flags & MF_POPUP)) id = entries[i].id;
  });
  return id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  HMENU popup = nullptr;
  if (position < 0) return nullptr;
  visitEntry(menu, static_cast<UINT>(position), MF_BYPOSITION,
             [&](std::vector<MenuEntry>& entries, std::size_t i) { popup = entries[i].popup; });
  return popup;
}

std::wstring GetMenuStringW(HMENU menu, UINT item, UINT flags) {
  std::wstring text;
  visitEntry(menu, item, flags, [&](std::vector<MenuEntry>& entries, std::size_t i) { text = entries[i].text; });
  return text;
}

UINT TrackPopupMenu(HMENU menu, UINT flags, int, int, int, HWND owner, const RECT*) {
  if (!IsMenu(menu)) return 0;
  std::shared_ptr<yvplatform::UserResponder> responder = yvplatform::userResponder();
  // Without a responder the result is 0, the same as choosing nothing.
  const UINT chosen = responder ? responder->chooseMenuItem(menu, CWnd::FromHandle(owner)) : 0;
  if (flags & TPM_RETURNCMD) return chosen;
  if (chosen != 0 && owner != nullptr) PostMessageW(owner, WM_COMMAND, chosen, 0);
  return chosen != 0 ? TRUE : FALSE;
}

CMenu::~CMenu() {
  for (auto& [handle, wrapper] : popups_) wrapper->Detach();  // the popups belong to their menu
  DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu != nullptr || menu == nullptr) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

// Releases the menu without destroying it. The wrappers are detached before they are deleted, or
// their destructors would destroy popups that the menu still holds. Pointers from GetSubMenu are
// invalid afterwards.
HMENU CMenu::Detach() {
  for (auto& [handle, wrapper] : popups_) wrapper->Detach();
  popups_.clear();
  return std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detach clears m_hMenu and the wrappers before the handle dies, so a second call returns FALSE.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::LoadMenuW(HINSTANCE module, UINT id) {
  return Attach(::LoadMenuW(module, yvplatform::MAKEINTRESOURCEW(id)));
}

BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::AppendMenuW(UINT flags, std::uintptr_t idOrPopup, const wchar_t* text) {
  return ::AppendMenuW(m_hMenu, flags, idOrPopup, text);
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }

int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }

UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }

CMenu* CMenu::GetSubMenu(int position) {
  HMENU popup = ::GetSubMenu(m_hMenu, position);
  if (popup == nullptr) return nullptr;
  // Wrappers are cached by popup handle, so asking again for the same popup returns the same
  // pointer.
  std::unique_ptr<CMenu>& wrapper = popups_[popup];
  if (!wrapper) {
    wrapper = std::make_unique<CMenu>();
    wrapper->Attach(popup);
  }
  return wrapper.get();
}
