/*
 * Finds and decodes resources in a binary block that a module hands out through an exported
 * function. moduleBlock obtains the block, entries checks the header and the ranges of its
 * entries, and findResource returns the first match; the load functions then decode its bytes,
 * with Reader for toolbars, menus and dialogs. Entries and ResourceData point into the block
 * instead of copying it, so they must not outlive it. Each lookup parses the block again.
 */
#include "platform/resources.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/littleendian.h"
#include "platform/module.h"

namespace yvplatform {
namespace {

constexpr std::size_t HeaderSize = 16;
// Entry layout: type at 0, language at 2, id at 4, name offset and length at 8 and 12, data offset
// and length at 16 and 20. Offsets count from the start of the block.
constexpr std::size_t EntrySize = 24;
// Marks an entry that is found by name; a lookup by number refuses this value.
constexpr std::uint32_t NamedId = 0xFFFFFFFFu;

using ExportFn = const unsigned char* (*)(std::size_t*);


struct Block {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

struct Entry {
  std::uint16_t type;
  std::uint16_t language;
  std::uint32_t id;
  std::string_view name;
  ResourceData data;
};

// The block of the module itself: the export must be defined in that module, not found
// in one of its dependencies.
Block moduleBlock(HINSTANCE module) {
  if (module == nullptr) return {};
  Dl_info info{};
  // The handle must be the load base itself; another address inside the module is refused.
  if (dladdr(module, &info) == 0 || info.dli_fbase != module) return {};
  // RTLD_NOLOAD gives a handle to the object already in the process and does not load a file.
  void* dl = info.dli_fname && info.dli_fname[0] ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  if (dl == nullptr) dl = dlopen(nullptr, RTLD_NOW);  // the main program reports no loadable name
  if (dl == nullptr) return {};
  Block block;
  void* sym = dlsym(dl, ResourceExportName);
  Dl_info symInfo{};
  if (sym != nullptr && dladdr(sym, &symInfo) != 0 && symInfo.dli_fbase == module) {
    std::size_t size = 0;
    const unsigned char* data = reinterpret_cast<ExportFn>(sym)(&size);
    block = Block{data, data ? size : 0};
  }
  // Gives back just the reference taken above; the module stays loaded through whoever loaded it.
  dlclose(dl);
  return block;
}

// Every entry, or nothing when the block is malformed anywhere.
std::vector<Entry> entries(HINSTANCE module) {
  const Block b = moduleBlock(module);
  // The size is tested before the header bytes are read.
  if (b.data == nullptr || b.size < HeaderSize || std::memcmp(b.data, "YVRS", 4) != 0 || readLe16(b.data + 4) != 1) {
    return {};
  }
  const std::size_t count = readLe32(b.data + 8);
  // Dividing avoids an overflow in count * EntrySize and bounds the reserve below: a 64-byte block
  // has room for (64 - 16) / 24 = 2 entries, so a count of 3 is refused.
  if (count > (b.size - HeaderSize) / EntrySize) return {};
  std::vector<Entry> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = b.data + HeaderSize + i * EntrySize;
    const std::size_t nameOff = readLe32(e + 8), nameLen = readLe32(e + 12);
    const std::size_t dataOff = readLe32(e + 16), dataLen = readLe32(e + 20);
    // Each offset is tested before it is subtracted, so the difference cannot wrap. In a block of
    // 100 bytes, offset 90 with length 20 fails because 20 > 10.
    if (nameOff > b.size || nameLen > b.size - nameOff || dataOff > b.size || dataLen > b.size - dataOff) return {};
    out.push_back(Entry{readLe16(e), readLe16(e + 2), readLe32(e + 4),
                        std::string_view(reinterpret_cast<const char*>(b.data + nameOff), nameLen),
                        ResourceData{b.data + dataOff, dataLen, readLe16(e + 2)}});
  }
  return out;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z alone, so other bytes, including those of UTF-8 sequences, must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads the little-endian fields of one resource; any read past the end fails it.
class Reader {
 public:
  explicit Reader(const ResourceData& d) : p_(d.data), end_(d.data + d.size) {}
  bool ok() const noexcept { return ok_; }
  bool atEnd() const noexcept { return p_ == end_; }
  // After a failed read this and the other readers return zero or empty without moving, so a
  // caller can read a whole record and test ok() once.
  std::uint16_t u16() { return need(2) ? advance(readLe16(p_), 2) : 0; }
  std::uint32_t u32() { return need(4) ? advance(readLe32(p_), 4) : 0; }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::string str() {
    // A 16-bit byte count comes first, then the bytes without a terminator.
    const std::size_t n = u16();
    if (!need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

 private:
  bool need(std::size_t n) {
    // Compares with the bytes left instead of forming p_ + n, which could point past the end.
    if (ok_ && static_cast<std::size_t>(end_ - p_) >= n) return true;
    ok_ = false;
    return false;
  }
  template <class T>
  T advance(T v, std::size_t n) {
    p_ += n;
    return v;
  }
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

RECT readRect(Reader& r) {
  RECT rc;
  // Stored as left, top, width and height: 10, 20, 100, 50 becomes right 110 and bottom 70.
  rc.left = r.i16();
  rc.top = r.i16();
  rc.right = rc.left + r.i16();
  rc.bottom = rc.top + r.i16();
  return rc;
}

// Menus nest; the depth is bounded so that bad data cannot exhaust the stack.
bool readMenuItems(Reader& r, std::size_t count, std::vector<MenuItem>& out, int depth) {
  if (depth > 16) return false;
  // Testing ok() ends the loop early when the count promises more items than the data holds.
  for (std::size_t i = 0; i < count && r.ok(); ++i) {
    MenuItem item;
    item.flags = r.u16();
    item.id = r.u32();
    const std::size_t children = r.u16();
    item.text = r.str();
    // An item's children follow its text directly. The call is made for a count of 0 too, so items
    // can sit at depths 0 to 15, and one at depth 16 fails the menu.
    if (!readMenuItems(r, children, item.items, depth + 1)) return false;
    out.push_back(std::move(item));
  }
  return r.ok();
}

std::optional<DialogTemplate> readDialog(const std::optional<ResourceData>& res) {
  if (!res) return std::nullopt;
  Reader r(*res);
  if (r.u16() != 1) return std::nullopt;
  DialogTemplate t;
  t.style = r.u32();
  t.exStyle = r.u32();
  t.rect = readRect(r);
  t.pointSize = r.u16();
  t.font = r.str();
  t.caption = r.str();
  const std::size_t n = r.u16();
  for (std::size_t i = 0; i < n && r.ok(); ++i) {
    DialogControl c;
    c.id = r.u32();
    c.className = r.str();
    c.text = r.str();
    c.style = r.u32();
    c.exStyle = r.u32();
    c.rect = readRect(r);
    t.controls.push_back(std::move(c));
  }
  // Bytes left over count as malformed, just like missing ones.
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return t;
}

}  // namespace

std::optional<ResourceData> findResource(HINSTANCE module, std::uint16_t type, std::uint32_t id) {
  for (const Entry& e : entries(module)) {
    // The first entry that matches wins, whatever its language.
    if (e.type == type && e.id == id && id != NamedId) return e.data;
  }
  return std::nullopt;
}

std::optional<ResourceData> findResource(HINSTANCE module, std::uint16_t type, std::string_view name) {
  for (const Entry& e : entries(module)) {
    if (e.type == type && e.id == NamedId && sameNameIgnoringCase(e.name, name)) return e.data;
  }
  return std::nullopt;
}

std::vector<ResourceInfo> listResources(HINSTANCE module) {
  std::vector<ResourceInfo> out;
  for (const Entry& e : entries(module)) {
    ResourceInfo info;
    info.type = e.type;
    info.language = e.language;
    // A named entry leaves info.id at its default and is told apart by its name.
    if (e.id != NamedId) info.id = e.id;
    info.name = std::string(e.name);
    info.size = e.data.size;
    out.push_back(std::move(info));
  }
  return out;
}

std::optional<std::string> loadString(HINSTANCE module, std::uint32_t id) {
  auto res = findResource(module, RT_STRING, id);
  if (!res) return std::nullopt;
  // The length comes from the entry, so the text needs no terminator and keeps embedded zeros.
  return std::string(reinterpret_cast<const char*>(res->data), res->size);
}

std::optional<ToolbarResource> loadToolbar(HINSTANCE module, std::uint32_t id) {
  auto res = findResource(module, RT_TOOLBAR, id);
  if (!res) return std::nullopt;
  Reader r(*res);
  if (r.u16() != 1) return std::nullopt;
  ToolbarResource tb;
  tb.buttonWidth = r.u16();
  tb.buttonHeight = r.u16();
  const std::size_t n = r.u16();
  for (std::size_t i = 0; i < n && r.ok(); ++i) {
    ToolbarItem item;
    item.id = r.u32();
    item.image = r.i32();
    tb.items.push_back(item);
  }
  // A toolbar with a zero button width or height is refused along with truncated or overlong data.
  if (!r.ok() || !r.atEnd() || tb.buttonWidth <= 0 || tb.buttonHeight <= 0) return std::nullopt;
  return tb;
}

std::optional<IconImage> loadBitmap(HINSTANCE module, std::uint32_t id) {
  auto res = findResource(module, RT_BITMAP, id);
  if (!res) return std::nullopt;
  return decodeImage(res->data, res->size);
}

std::optional<std::vector<MenuItem>> loadMenu(HINSTANCE module, std::uint32_t id) {
  auto res = findResource(module, RT_MENU, id);
  if (!res) return std::nullopt;
  Reader r(*res);
  if (r.u16() != 1) return std::nullopt;
  std::vector<MenuItem> items;
  const std::size_t n = r.u16();
  // Popups are read recursively, so atEnd() holds only once the whole tree has used up the data.
  if (!readMenuItems(r, n, items, 0) || !r.atEnd()) return std::nullopt;
  return items;
}

std::optional<DialogTemplate> loadDialog(HINSTANCE module, std::string_view name) {
  return readDialog(findResource(module, RT_DIALOG, name));
}

std::optional<DialogTemplate> loadDialog(HINSTANCE module, std::uint32_t id) {
  return readDialog(findResource(module, RT_DIALOG, id));
}

}  // namespace yvplatform
