#pragma once
// The process-wide table of opaque handles (windows, icons, menus, GDI objects). A handle is a number that
// names an entry of the table, never an address: a handle whose object is gone resolves
// to nothing, and handle values are never given out twice.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/export.h"
#include "platform/win32types.h"

namespace yvplatform {

enum class HandleKind : std::uint32_t { Window = 1, Icon = 2, Menu = 3, Font = 4, Brush = 5, Bitmap = 6, DC = 7 };

class PLATFORM_API HandleTable {
 public:
  // A new handle for the object (non-null). The table keeps `keep` (may be empty) alive
  // until the handle is removed; `owner` is the thread the object belongs to.
  static std::uintptr_t add(HandleKind kind, void* object, std::shared_ptr<const void> keep, DWORD owner);
  // False when the handle is unknown or of another kind.
  static bool remove(HandleKind kind, std::uintptr_t handle);
  // Makes a live handle name another object (a window taken over by the object that
  // subclasses it); false when the handle is unknown or of another kind.
  static bool rebind(HandleKind kind, std::uintptr_t handle, void* object);
  // The kind a handle value carries in its low bits (whether or not it is live).
  static HandleKind kindOf(std::uintptr_t handle) noexcept;

  struct Entry {
    void* object = nullptr;                 // null: no such handle
    std::shared_ptr<const void> keep;       // what the table keeps alive for it
    DWORD owner = 0;
  };
  // The entry of a live handle of that kind; an empty entry otherwise.
  static Entry resolve(HandleKind kind, std::uintptr_t handle);

  // Live handles of a kind (tests look for leaks with it).
  static std::size_t count(HandleKind kind);
};

}  // namespace yvplatform
