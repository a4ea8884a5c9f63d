/*
 * Turns ICO, PNG and BMP bytes into top-down RGBA images and hands them out behind icon handles.
 * An ICO passes through its directory, a ranking of the entries against the asked size, the PNG or
 * DIB decoder and a scaling step. createIcon stores a copy of the image in the handle table, and
 * iconImage shares ownership of that copy with its caller. LoadImageW joins these steps; with
 * LR_SHARED it also records the handle in a process-wide map under a lock, and DestroyIcon
 * consults that map before it removes a handle.
 */
#include "platform/icon.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/file.h"
#include "platform/handles.h"
#include "platform/littleendian.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "platform/sync.h"
#include "platform/utf8.h"

namespace yvplatform {
namespace {

std::int32_t readLeI32(const std::uint8_t* p) { return static_cast<std::int32_t>(readLe32(p)); }

bool isPng(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(data, sig, 8) == 0;
}

// The 64-bit parameter holds libpng's unsigned sizes and a negated INT32_MIN without wrapping. The
// limit also bounds later products: 4096 x 4096 x 4 bytes is 64 MiB.
bool sideOk(std::int64_t side) { return side > 0 && side <= MaxImageSide; }

// A DIB whose pixel bits start at pixelOffset (0: right after the header and palette).
std::optional<IconImage> decodeDibAt(const std::uint8_t* data, std::size_t size, std::size_t pixelOffset, bool icon) {
  if (data == nullptr || size < 40) return std::nullopt;
  const std::uint32_t headerSize = readLe32(data);
  // A longer header is accepted; its extra fields are ignored and the palette is looked for after
  // its full length.
  if (headerSize < 40 || headerSize > size) return std::nullopt;
  const std::int64_t width = readLeI32(data + 4);
  std::int64_t height = readLeI32(data + 8);
  const unsigned bpp = readLe16(data + 14);
  const std::uint32_t compression = readLe32(data + 16);
  const std::uint32_t colorsUsed = readLe32(data + 32);
  if (compression != 0) return std::nullopt;  // only uncompressed bits
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
  const bool bottomUp = height > 0;
  if (!bottomUp) height = -height;
  if (icon) {
    // An icon's DIB stacks the mask rows on the colour rows, so a 32 x 32 icon states a height of
    // 64. An odd or top-down height cannot be split that way.
    if (!bottomUp || height % 2 != 0) return std::nullopt;
    height /= 2;
  }
  if (!sideOk(width) || !sideOk(height)) return std::nullopt;

  std::size_t paletteCount = 0;
  if (bpp <= 8) {
    // Zero colours used means the full palette, 256 entries at 8 bits. More entries than an index
    // can address are refused, which also keeps the size product below small.
    paletteCount = colorsUsed != 0 ? colorsUsed : (1u << bpp);
    if (paletteCount > (1u << bpp)) return std::nullopt;
  }
  const std::size_t paletteOffset = headerSize;
  if (paletteOffset + paletteCount * 4 > size) return std::nullopt;
  if (pixelOffset == 0) pixelOffset = paletteOffset + paletteCount * 4;

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 = 4 words, or
  // 16 bytes. The mask has one bit per pixel whatever the colour depth, so its row for the same
  // width takes 4 bytes.
  const std::size_t stride = ((w * bpp + 31) / 32) * 4;
  const std::size_t maskStride = ((w + 31) / 32) * 4;
  // Dividing the remaining bytes by the stride counts the whole rows present without a product
  // that could overflow. The offset test must come first, or the subtraction would wrap.
  if (pixelOffset > size || (size - pixelOffset) / stride < h) return std::nullopt;
  const std::uint8_t* bits = data + pixelOffset;
  const std::uint8_t* mask = nullptr;
  if (icon) {
    const std::size_t maskOffset = pixelOffset + stride * h;
    // Some writers leave the mask out of 32-bit images; then alpha alone decides.
    if (maskOffset <= size && (size - maskOffset) / maskStride >= h) mask = data + maskOffset;
  }

  IconImage img(static_cast<int>(w), static_cast<int>(h));
  bool anyAlpha = false;
  for (std::size_t row = 0; row < h; ++row) {
    // The output is top-down, so output row 0 of a bottom-up bitmap comes from the last stored
    // row.
    const std::size_t srcRow = bottomUp ? h - 1 - row : row;
    const std::uint8_t* src = bits + srcRow * stride;
    std::uint8_t* dst = img.rgba.data() + row * w * 4;
    for (std::size_t x = 0; x < w; ++x, dst += 4) {
      std::uint8_t b = 0, g = 0, r = 0, a = 255;
      if (bpp == 32) {
        b = src[x * 4];
        g = src[x * 4 + 1];
        r = src[x * 4 + 2];
        a = src[x * 4 + 3];
        anyAlpha = anyAlpha || a != 0;
      } else if (bpp == 24) {
        b = src[x * 3];
        g = src[x * 3 + 1];
        r = src[x * 3 + 2];
      } else {
        const std::size_t bit = x * bpp;
        // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 0 gives shift 4
        // (high nibble) and x = 1 gives shift 0 (low nibble).
        const unsigned shift = 8 - bpp - static_cast<unsigned>(bit % 8);
        const unsigned index = (src[bit / 8] >> shift) & ((1u << bpp) - 1);
        // An index past a shortened palette leaves the pixel black instead of reading into the
        // bits that follow.
        if (index < paletteCount) {
          const std::uint8_t* pal = data + paletteOffset + index * 4;
          b = pal[0];
          g = pal[1];
          r = pal[2];
        }
      }
      dst[0] = r;
      dst[1] = g;
      dst[2] = b;
      dst[3] = a;
    }
  }
  // If every alpha byte of a 32-bit image is zero, the channel counts as unused; taken literally,
  // it would make the whole image invisible. The mask then decides, or the image is opaque when
  // there is none. This is known only after all pixels are read, hence the second pass.
  const bool ownAlpha = bpp == 32 && anyAlpha;
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t srcRow = bottomUp ? h - 1 - row : row;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t& a = img.rgba[(row * w + x) * 4 + 3];
      if (ownAlpha) continue;
      a = 255;
      // A set mask bit means transparent. Bits run from the high end, so x = 10 is byte 1, shifted
      // right by 5.
      if (mask && ((mask[srcRow * maskStride + x / 8] >> (7 - x % 8)) & 1)) a = 0;
    }
  }
  return img;
}

struct IcoEntry {
  int width;
  int height;
  unsigned bitCount;
  std::size_t offset;
  std::size_t length;
};

// One entry that is empty or points outside the data rejects the whole directory, so callers can
// use offset and length without checking them again.
std::vector<IcoEntry> icoEntries(const std::uint8_t* data, std::size_t size) {
  std::vector<IcoEntry> out;
  if (data == nullptr || size < 6 || readLe16(data) != 0 || readLe16(data + 2) != 1) return out;
  const unsigned count = readLe16(data + 4);
  if (count == 0 || 6 + static_cast<std::size_t>(count) * 16 > size) return out;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint8_t* e = data + 6 + i * 16;
    const std::size_t length = readLe32(e + 8);
    const std::size_t offset = readLe32(e + 12);
    // Comparing length with size - offset avoids a sum that could wrap where size_t is 32 bits.
    if (offset > size || length > size - offset || length == 0) return {};
    const unsigned bits = readLe16(e + 6);
    // A side is one byte in the directory, with 0 standing for 256. An unstated depth is ranked as
    // 32 bits.
    out.push_back(IcoEntry{e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1], bits == 0 ? 32u : bits, offset, length});
  }
  return out;
}

std::optional<IconImage> decodeIcoEntry(const std::uint8_t* data, const IcoEntry& e) {
  const std::uint8_t* p = data + e.offset;
  if (isPng(p, e.length)) return decodePng(p, e.length);
  return decodeDibAt(p, e.length, 0, true);
}

// Room for one image of the largest side the decoders accept, with its mask.
constexpr std::uint64_t MaxIcoFileSize = 80ull << 20;

// A regular file only (a FIFO or device would block or never end), of a size checked
// before anything is allocated for it.
std::optional<std::vector<std::uint8_t>> readIcoFile(const std::string& path) {
  const std::unique_ptr<FileHandle> file = FileHandle::openForRead(path);
  std::uint64_t size = 0;
  // The largest 32-bit image takes 64 MiB and its mask 2 MiB, so both fit below the limit.
  if (!file || !file->size(&size) || size > MaxIcoFileSize) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (!file->read(bytes.data(), bytes.size(), &got)) return std::nullopt;
  // A read shorter than the reported size must not leave zero bytes at the end that would pass for
  // file content.
  bytes.resize(got);
  return bytes;
}

// The icon objects behind the handles; the table keeps each alive until DestroyIcon.
struct IconState {
  std::mutex lock;
  // Shared icons by (module path, module, resource, cx, cy).
  std::map<std::tuple<std::string, HINSTANCE, std::wstring, int, int>, HICON> shared;
};

// The state is never deleted, so the lock and map stay usable while other statics are destroyed at
// exit.
IconState& iconState() {
  static IconState* s = new IconState;
  return *s;
}

// Takes the state lock itself, so it must not be called with that lock held; std::mutex is not
// recursive.
bool isShared(HICON icon) {
  IconState& s = iconState();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const auto& [key, h] : s.shared) {
    if (h == icon) return true;
  }
  return false;
}

}  // namespace

// A negative side counts as zero for the buffer but is kept in width or height, so valid() answers
// false.
IconImage::IconImage(int w, int h)
    : width(w), height(h), rgba(static_cast<std::size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4, 0) {}

std::uint32_t IconImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

IconImage IconImage::crop(int x, int y, int w, int h) const {
  IconImage out(w, h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const int sx = x + col, sy = y + row;
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
      std::memcpy(&out.rgba[(static_cast<std::size_t>(row) * w + col) * 4],
                  &rgba[(static_cast<std::size_t>(sy) * width + sx) * 4], 4);
    }
  }
  return out;
}

IconImage IconImage::scaled(int w, int h) const {
  if (w == width && h == height) return *this;
  IconImage out(w, h);
  if (!valid()) return out;
  for (int row = 0; row < h; ++row) {
    // Rounding down keeps the source row below height. Shrinking 4 rows to 2 picks rows 0 and 2;
    // growing 2 to 4 picks 0, 0, 1, 1. The product is formed in 64 bits so that large sides do not
    // overflow.
    const int sy = static_cast<int>(static_cast<std::int64_t>(row) * height / h);
    for (int col = 0; col < w; ++col) {
      const int sx = static_cast<int>(static_cast<std::int64_t>(col) * width / w);
      std::memcpy(&out.rgba[(static_cast<std::size_t>(row) * w + col) * 4],
                  &rgba[(static_cast<std::size_t>(sy) * width + sx) * 4], 4);
    }
  }
  return out;
}

std::optional<IconImage> decodePng(const std::uint8_t* data, std::size_t size) {
  if (!isPng(data, size)) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return std::nullopt;
  // Only the PNG header has been read so far, so an oversized image is refused before its pixel
  // buffer exists. Leaving before the read is finished requires freeing libpng's state by hand.
  if (!sideOk(image.width) || !sideOk(image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  IconImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  // A row stride of 0 means tightly packed rows, which is how rgba is laid out.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::optional<IconImage> decodeDib(const std::uint8_t* data, std::size_t size, bool icon) {
  return decodeDibAt(data, size, 0, icon);
}

std::optional<IconImage> decodeBmp(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 14 + 40 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
  const std::size_t offBits = readLe32(data + 10);
  if (offBits < 14 + 40 || offBits > size) return std::nullopt;
  // The file header's offset counts from the start of the file, while the DIB starts 14 bytes in:
  // 54 becomes 40. The check above keeps the result at 40 or more, so it cannot be mistaken for
  // the 0 that means "after the palette".
  return decodeDibAt(data + 14, size - 14, offBits - 14, false);
}

std::optional<IconImage> decodeImage(const std::uint8_t* data, std::size_t size) {
  if (isPng(data, size)) return decodePng(data, size);
  return decodeBmp(data, size);
}

std::vector<std::pair<int, int>> icoImageSizes(const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<int, int>> out;
  for (const IcoEntry& e : icoEntries(data, size)) out.emplace_back(e.width, e.height);
  return out;
}

std::optional<IconImage> decodeIco(const std::uint8_t* data, std::size_t size, int cx, int cy) {
  std::vector<IcoEntry> entries = icoEntries(data, size);
  if (entries.empty() || cx < 0 || cy < 0 || cx > MaxImageSide || cy > MaxImageSide) return std::nullopt;
  // One zero side is enough to replace both with the first entry's size.
  if (cx == 0 || cy == 0) {
    cx = entries.front().width;
    cy = entries.front().height;
  }
  // Order of preference: the same size, then larger ones from the smallest up, then
  // smaller ones from the largest down; deeper colours first within one size.
  auto rank = [&](const IcoEntry& e) {
    const std::int64_t area = static_cast<std::int64_t>(e.width) * e.height;
    const std::int64_t want = static_cast<std::int64_t>(cx) * cy;
    // Asked for 40 x 40 with 16, 32 and 48 on offer, 48 comes first (group 1), then 32 (group 2,
    // distance 576), then 16 (distance 1344). Larger and smaller are judged by area, not by each
    // side.
    const int group = (e.width == cx && e.height == cy) ? 0 : (area >= want ? 1 : 2);
    const std::int64_t distance = group == 1 ? area - want : want - area;
    return std::make_tuple(group, distance, -static_cast<int>(e.bitCount));
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const IcoEntry& a, const IcoEntry& b) { return rank(a) < rank(b); });
  for (const IcoEntry& e : entries) {
    // An entry that fails to decode gives way to the next best. Scaling also evens out an image
    // whose real size differs from what the directory states.
    if (auto img = decodeIcoEntry(data, e)) return img->scaled(cx, cy);
  }
  return std::nullopt;
}

HICON createIcon(const IconImage& image) {
  if (!image.valid()) return nullptr;
  auto copy = std::make_shared<const IconImage>(image);
  // The raw pointer is taken before copy is moved into the table. It only marks the entry as live;
  // the entry's keep owns the image.
  void* object = const_cast<IconImage*>(copy.get());
  return reinterpret_cast<HICON>(HandleTable::add(HandleKind::Icon, object, std::move(copy), GetCurrentThreadId()));
}

std::shared_ptr<const IconImage> iconImage(HICON icon) {
  HandleTable::Entry e = HandleTable::resolve(HandleKind::Icon, reinterpret_cast<std::uintptr_t>(icon));
  if (e.object == nullptr) return nullptr;
  // The cast relies on createIcon having stored a shared_ptr to an IconImage as the entry's keep.
  return std::static_pointer_cast<const IconImage>(e.keep);
}

BOOL DestroyIcon(HICON icon) {
  // A shared handle may be in use by other callers of LoadImageW, so it is refused and stays live.
  if (icon == nullptr || isShared(icon)) return FALSE;
  return HandleTable::remove(HandleKind::Icon, reinterpret_cast<std::uintptr_t>(icon)) ? TRUE : FALSE;
}

HICON LoadImageW(HINSTANCE module, const wchar_t* name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || name == nullptr || cx < 0 || cy < 0) return nullptr;
  std::optional<IconImage> img;
  std::wstring key;
  std::string modulePathText;
  if (flags & LR_LOADFROMFILE) {
    // A small integer in place of a pointer is a resource id and must not be read as a path
    // string.
    if (IS_INTRESOURCE(name)) return nullptr;
    key = name;
    const std::optional<std::vector<std::uint8_t>> bytes = readIcoFile(toUtf8(name));
    if (!bytes) return nullptr;
    img = decodeIco(bytes->data(), bytes->size(), cx, cy);
    // A file does not depend on the module, so clearing it lets equal paths share one entry
    // whatever module was passed.
    module = nullptr;
  } else {
    std::optional<ResourceData> res = IS_INTRESOURCE(name)
                                          ? findResource(module, RT_GROUP_ICON, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name)))
                                          : findResource(module, RT_GROUP_ICON, toUtf8(name));
    if (!res) return nullptr;
    // An integer id such as 101 becomes the key "#101", since the pointer value holds no text to
    // copy.
    key = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name);
    modulePathText = modulePath(module);
    img = decodeIco(res->data, res->size, cx, cy);
  }
  if (!img) return nullptr;
  if (!(flags & LR_SHARED)) return createIcon(*img);

  IconState& s = iconState();
  // The key holds the decoded size, not the asked one, so a request for 0 x 0 that yields 32 x 32
  // finds the same icon as a request for 32 x 32.
  const auto mapKey = std::make_tuple(modulePathText, module, key, img->width, img->height);
  // The lock is held from lookup to insertion, so two threads cannot both create the same shared
  // icon. The handle table's lock is taken inside this one, so the reverse order must be avoided.
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.shared.find(mapKey);
  // An entry counts only while its handle still resolves; otherwise a new icon takes its place
  // under the same key.
  if (it != s.shared.end() && iconImage(it->second)) return it->second;
  HICON icon = createIcon(*img);
  if (icon) s.shared[mapKey] = icon;
  return icon;
}

std::size_t liveIconCount() { return HandleTable::count(HandleKind::Icon); }

}  // namespace yvplatform
