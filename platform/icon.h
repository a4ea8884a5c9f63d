#pragma once
// Icons: images with a size and RGBA pixels, named by HICON handles of the handle table,
// and the decoders that make them from ICO, PNG and BMP data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/export.h"
#include "platform/win32types.h"

namespace yvplatform {

// Rows top to bottom, 4 bytes per pixel: red, green, blue, alpha (not premultiplied).
struct PLATFORM_API IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  IconImage() = default;
  IconImage(int w, int h);  // transparent black
  bool valid() const noexcept {
    return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
  }
  std::uint32_t pixel(int x, int y) const;  // 0xRRGGBBAA
  // The rectangle at (x, y) of size w x h; pixels outside the image stay transparent.
  IconImage crop(int x, int y, int w, int h) const;
  // Nearest-neighbour scaling; the image itself when the size is the same.
  IconImage scaled(int w, int h) const;
};

// Limits of what the decoders accept (larger images are refused before anything is
// allocated for them).
constexpr int MaxImageSide = 4096;

// PNG data (any colour type and bit depth libpng reads). Nothing for bad data.
PLATFORM_API std::optional<IconImage> decodePng(const std::uint8_t* data, std::size_t size);
// A device-independent bitmap as stored in ICO files and after a BMP file header:
// BITMAPINFOHEADER, 1, 4, 8, 24 or 32 bits per pixel, uncompressed. icon true: the height
// counts the colour image and the AND mask (which gives the transparency when the image
// has no alpha of its own).
PLATFORM_API std::optional<IconImage> decodeDib(const std::uint8_t* data, std::size_t size, bool icon);
// A BMP file (BITMAPFILEHEADER, then a DIB).
PLATFORM_API std::optional<IconImage> decodeBmp(const std::uint8_t* data, std::size_t size);
// An ICO file: the image of the directory that fits the asked size best (the same size,
// else the smallest larger one, else the largest), at the deepest colour depth, scaled to
// the asked size. A size of 0 x 0 asks for the first image's own size.
PLATFORM_API std::optional<IconImage> decodeIco(const std::uint8_t* data, std::size_t size, int cx, int cy);
// PNG or BMP, told apart by their signatures.
PLATFORM_API std::optional<IconImage> decodeImage(const std::uint8_t* data, std::size_t size);
// The sizes of the images an ICO file holds, in directory order; empty for bad data.
PLATFORM_API std::vector<std::pair<int, int>> icoImageSizes(const std::uint8_t* data, std::size_t size);

// A new icon handle for a copy of the image; null for an invalid image.
PLATFORM_API HICON createIcon(const IconImage& image);
// The image of a live icon, or null. The image stays valid while the caller keeps it,
// even when the icon is destroyed meanwhile.
PLATFORM_API std::shared_ptr<const IconImage> iconImage(HICON icon);

// Windows' names for the same operations.
PLATFORM_API BOOL DestroyIcon(HICON icon);

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_SHARED = 0x8000;

inline const wchar_t* MAKEINTRESOURCEW(unsigned id) {
  return reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(id & 0xFFFFu));
}
inline bool IS_INTRESOURCE(const wchar_t* name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

// IMAGE_ICON only: from the ICO file `name` (a path) with LR_LOADFROMFILE, else the icon
// resource `name` (MAKEINTRESOURCEW id or a resource name) of `module`. cx, cy 0: the
// icon's own size. With LR_SHARED the same handle is answered for the same module,
// resource and size, and DestroyIcon leaves it alone. Null when nothing loads.
PLATFORM_API HICON LoadImageW(HINSTANCE module, const wchar_t* name, UINT type, int cx, int cy, UINT flags);

// Live icons (tests look for leaks with it).
PLATFORM_API std::size_t liveIconCount();

}  // namespace yvplatform
