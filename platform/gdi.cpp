/*
 * Implements a small set of GDI calls and the MFC-style wrappers over them, on top of a handle
 * table and a drawing canvas. Fonts, brushes, bitmaps and device contexts are shared objects
 * registered in HandleTable; a call resolves its handle through lookup, which holds the object
 * while the call runs. Drawing goes from a CDC method through onCanvas, which applies the
 * context's current clip, to the canvas, while a context without a canvas can just measure. CDC
 * keeps its state in the DCObject behind its handle, so copies of the handle share colours, font
 * and clips. Objects made through addObject are counted until removed; the stock font and system
 * brushes stay outside that count.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/drawing.h"
#include "platform/handles.h"
#include "platform/icon.h"
#include "platform/sync.h"

namespace {

using yvplatform::HandleKind;
using yvplatform::HandleTable;
using yvplatform::IconImage;
namespace drawing = yvplatform::drawing;

// Depth given to new compatible bitmaps and icon colour bitmaps; setScreenBitsPerPixel lets in 24
// or 32 and nothing else.
std::atomic<int> g_screenBits{32};
std::atomic<int> g_liveObjects{0};

struct FontObject {
  LOGFONTW font;
};
struct BrushObject {
  COLORREF color;
  // Set for the shared brushes of GetSysColorBrush, which DeleteObject must refuse.
  bool system = false;
};
// Pixels top-down, 4 bytes each (blue, green, red, alpha) whatever the depth; the depth
// decides what GetDIBits reports and whether alpha is kept.
struct BitmapObject {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::vector<std::uint8_t> bgra;
};

struct DrawState {
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int mode = OPAQUE;
  // Null means the stock GUI font; fontOf and SelectObject both supply it.
  HFONT font = nullptr;
  // Has meaning in a saved copy: the size of the clip stack at the time of SaveDC, to which
  // RestoreDC cuts it back.
  std::size_t clipDepth = 1;
};

// State behind an HDC. The canvas is borrowed and must outlive the context. The clips vector must
// hold at least one entry, because onCanvas and IntersectClipRect read its last element.
struct DCObject {
  drawing::Canvas* canvas = nullptr;  // null: measures only
  POINT origin;
  std::vector<RECT> clips;  // canvas coordinates; the last one is in force
  DrawState state;
  std::vector<DrawState> saved;
  // The CDC that FromHandle hands out; it lives and dies with this object.
  CDC wrapper;
};

std::uintptr_t value(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }

// Resolves a handle to a typed object, or null. The returned pointer shares ownership with the
// table's entry, so the object survives until the caller is done even if its handle is deleted
// meanwhile. The kind must match T, as the cast from void is unchecked.
template <class T>
std::shared_ptr<T> lookup(HandleKind kind, const void* handle) {
  HandleTable::Entry e = HandleTable::resolve(kind, value(handle));
  if (e.object == nullptr) return nullptr;
  return std::shared_ptr<T>(std::const_pointer_cast<void>(e.keep), static_cast<T*>(e.object));
}

template <class T>
std::uintptr_t addObject(HandleKind kind, std::shared_ptr<T> object) {
  // Taken before the move, which empties the shared pointer. The table then keeps the object alive
  // under its handle.
  T* raw = object.get();
  g_liveObjects.fetch_add(1);
  return HandleTable::add(kind, raw, std::static_pointer_cast<const void>(std::shared_ptr<const T>(std::move(object))),
                          yvplatform::GetCurrentThreadId());
}

bool removeObject(HandleKind kind, const void* handle) {
  // Counts down after a successful removal and not otherwise, so deleting a handle twice can't
  // skew the live count.
  if (!HandleTable::remove(kind, value(handle))) return false;
  g_liveObjects.fetch_sub(1);
  return true;
}

HFONT stockGuiFont() {
  // Built once, on first use, and shared by later callers.
  static HFONT font = [] {
    LOGFONTW lf;
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    std::wcsncpy(lf.lfFaceName, L"MS Shell Dlg", 31);
    auto object = std::make_shared<FontObject>(FontObject{lf});
    // Not counted among the live objects: it is never deleted.
    FontObject* raw = object.get();
    return reinterpret_cast<HFONT>(HandleTable::add(HandleKind::Font, raw, std::move(object), 0));
  }();
  return font;
}

drawing::Font fontOf(HFONT handle) {
  std::shared_ptr<FontObject> f = lookup<FontObject>(HandleKind::Font, handle);
  // A null or deleted font handle falls back to the stock font, so text calls have a font to work
  // with. The face name is not passed on to drawing.
  if (!f) f = lookup<FontObject>(HandleKind::Font, stockGuiFont());
  drawing::Font out;
  out.height = f->font.lfHeight;
  out.weight = f->font.lfWeight;
  out.italic = f->font.lfItalic != 0;
  out.underline = f->font.lfUnderline != 0;
  return out;
}

// Bytes in one DIB row, padded to a multiple of 4: three pixels at 24 bits need 9 bytes and take
// 12.
std::size_t dibStride(int width, int bits) { return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4; }

bool dibUsable(const BITMAPINFO* info, const BitmapObject& bm) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Rows are copied without scaling or decompression, so the width must match and the depth be 24
  // or 32. Height is left to bitmapRow.
  return h.biCompression == BI_RGB && (h.biBitCount == 24 || h.biBitCount == 32) && h.biWidth == bm.width;
}

// The bitmap row a DIB row stands for, or -1 when it has none.
int bitmapRow(const BITMAPINFOHEADER& h, const BitmapObject& bm, UINT dibRow) {
  const long rows = h.biHeight < 0 ? -static_cast<long>(h.biHeight) : h.biHeight;
  if (static_cast<long>(dibRow) >= rows) return -1;
  // A positive height means bottom-up rows: with 10 rows, DIB row 0 is bitmap row 9. A negative
  // height means top-down, and the numbers agree.
  const long row = h.biHeight > 0 ? rows - 1 - static_cast<long>(dibRow) : static_cast<long>(dibRow);
  return row < bm.height ? static_cast<int>(row) : -1;
}

std::shared_ptr<BitmapObject> newBitmap(int width, int height, int bits) {
  // Bounds both sides before the pixel buffer is sized from them. The buffer starts as zeros:
  // black with zero alpha.
  if (width <= 0 || height <= 0 || width > yvplatform::MaxImageSide || height > yvplatform::MaxImageSide)
    return nullptr;
  auto bm = std::make_shared<BitmapObject>();
  bm->width = width;
  bm->height = height;
  bm->bitsPerPixel = bits;
  bm->bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return bm;
}

HBITMAP addBitmap(std::shared_ptr<BitmapObject> bm) {
  return bm ? reinterpret_cast<HBITMAP>(addObject(HandleKind::Bitmap, std::move(bm))) : nullptr;
}

std::shared_ptr<DCObject> dcOf(HDC dc) { return lookup<DCObject>(HandleKind::DC, dc); }

HDC addDC(std::shared_ptr<DCObject> object) {
  DCObject* raw = object.get();
  const HDC dc = reinterpret_cast<HDC>(addObject(HandleKind::DC, std::move(object)));
  // The handle exists once the table has stored the object, so the wrapper is filled in
  // afterwards; raw stays valid because the table now holds the object.
  raw->wrapper.m_hDC = dc;
  return dc;
}

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet would come out inverted; this makes them empty. Spans 0..10 and
  // 20..30 give left 20 and right 10, so right becomes 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT toCanvas(const DCObject& dc, const RECT& r) {
  return RECT{r.left + dc.origin.x, r.top + dc.origin.y, r.right + dc.origin.x, r.bottom + dc.origin.y};
}

// Runs a drawing step on the canvas inside the context's clip.
template <class Step>
void onCanvas(DCObject& dc, Step step) {
  // A measuring context skips the step altogether, so a step can't be relied on to set a result;
  // DrawTextW handles that case itself.
  if (dc.canvas == nullptr) return;
  dc.canvas->pushClip(dc.clips.back());
  step(*dc.canvas);
  dc.canvas->popClip();
}

}  // namespace

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    default: return RGB(0, 0, 0);  // COLOR_WINDOWTEXT, COLOR_BTNTEXT and the rest
  }
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) return nullptr;
  return reinterpret_cast<HFONT>(addObject(HandleKind::Font, std::make_shared<FontObject>(FontObject{*font})));
}

HBRUSH GetSysColorBrush(int index) {
  static std::mutex lock;
  static std::map<int, HBRUSH>* brushes = new std::map<int, HBRUSH>;  // never deleted
  std::lock_guard<std::mutex> guard(lock);
  // Indexing inserts a null brush for a new index, which is filled in below; the lock keeps two
  // threads from creating the same one. Later calls with that index return the same handle.
  HBRUSH& brush = (*brushes)[index];
  if (brush == nullptr) {
    auto object = std::make_shared<BrushObject>(BrushObject{GetSysColor(index), true});
    BrushObject* raw = object.get();
    // Added directly to the table, not through addObject, so the shared brush stays out of the
    // live count.
    brush = reinterpret_cast<HBRUSH>(HandleTable::add(HandleKind::Brush, raw, std::move(object), 0));
  }
  return brush;
}

HGDIOBJ GetStockObject(int index) { return index == DEFAULT_GUI_FONT ? stockGuiFont() : nullptr; }

HBRUSH CreateSolidBrush(COLORREF color) {
  return reinterpret_cast<HBRUSH>(addObject(HandleKind::Brush, std::make_shared<BrushObject>(BrushObject{color})));
}

// Tries the handle as a font, a brush and a bitmap in turn, and returns the bytes written. A size
// too small for the matching structure writes nothing and gives 0.
int GetObjectW(HGDIOBJ object, int size, void* out) {
  if (out == nullptr) return 0;
  if (auto f = lookup<FontObject>(HandleKind::Font, object); f && size >= static_cast<int>(sizeof(LOGFONTW))) {
    std::memcpy(out, &f->font, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  if (auto b = lookup<BrushObject>(HandleKind::Brush, object); b && size >= static_cast<int>(sizeof(COLORREF))) {
    std::memcpy(out, &b->color, sizeof(COLORREF));
    return sizeof(COLORREF);
  }
  if (auto bm = lookup<BitmapObject>(HandleKind::Bitmap, object); bm && size >= static_cast<int>(sizeof(BITMAP))) {
    BITMAP info;
    info.bmWidth = bm->width;
    info.bmHeight = bm->height;
    // Reports the row size for the nominal depth, not the four bytes per pixel used in storage.
    info.bmWidthBytes = static_cast<LONG>(dibStride(bm->width, bm->bitsPerPixel));
    info.bmBitsPixel = static_cast<WORD>(bm->bitsPerPixel);
    std::memcpy(out, &info, sizeof info);
    return sizeof info;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  // The stock font is shared, so a delete request for it is refused, as it is for system brushes.
  if (object == nullptr || object == stockGuiFont()) return FALSE;
  if (auto b = lookup<BrushObject>(HandleKind::Brush, object); b && b->system) return FALSE;
  // Device contexts are not in this list; they end through ReleaseDC or deleteDC.
  for (HandleKind kind : {HandleKind::Font, HandleKind::Brush, HandleKind::Bitmap}) {
    if (HandleTable::kindOf(value(object)) == kind) return removeObject(kind, object) ? TRUE : FALSE;
  }
  return FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return addBitmap(newBitmap(width, height, g_screenBits.load()));
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  std::shared_ptr<BitmapObject> bm = lookup<BitmapObject>(HandleKind::Bitmap, bitmap);
  if (!bm || info == nullptr) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // Without a buffer this is a query: it fills the header and returns the height. The positive
  // biHeight describes bottom-up rows. A mask from GetIconInfo reports 1 bit here, so the caller
  // must set 24 or 32 before asking for its pixels.
  if (bits == nullptr) {
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bm->bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(dibStride(bm->width, bm->bitsPerPixel) * bm->height);
    return bm->height;
  }
  if (!dibUsable(info, *bm)) return 0;
  // The buffer layout follows the depth in the caller's header, which may differ from the bitmap's
  // own.
  const std::size_t stride = dibStride(bm->width, h.biBitCount);
  const std::size_t bytesPerPixel = h.biBitCount / 8;
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    const int row = bitmapRow(h, *bm, start + i);
    if (row < 0) break;
    // Placed by i and not by start + i: the first row asked for lands at the start of the buffer.
    auto* dst = static_cast<std::uint8_t*>(bits) + i * stride;
    const std::uint8_t* src = bm->bgra.data() + static_cast<std::size_t>(row) * bm->width * 4;
    // Copying three bytes drops the alpha; copying four keeps it, as blue, green and red come
    // first in both layouts.
    for (int x = 0; x < bm->width; ++x) std::memcpy(dst + x * bytesPerPixel, src + x * 4, bytesPerPixel);
    ++copied;
  }
  return copied;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  std::shared_ptr<BitmapObject> bm = lookup<BitmapObject>(HandleKind::Bitmap, bitmap);
  if (!bm || info == nullptr || bits == nullptr || !dibUsable(info, *bm)) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const std::size_t stride = dibStride(bm->width, h.biBitCount);
  const std::size_t bytesPerPixel = h.biBitCount / 8;
  int set = 0;
  for (UINT i = 0; i < lines; ++i) {
    const int row = bitmapRow(h, *bm, start + i);
    // Stops at the first DIB row with no bitmap row, so the result can be less than lines.
    if (row < 0) break;
    const auto* src = static_cast<const std::uint8_t*>(bits) + i * stride;
    std::uint8_t* dst = bm->bgra.data() + static_cast<std::size_t>(row) * bm->width * 4;
    for (int x = 0; x < bm->width; ++x) {
      std::memcpy(dst + x * 4, src + x * bytesPerPixel, 3);
      // Alpha is kept when both source and bitmap have 32 bits. Otherwise it is zeroed, which
      // CreateIconIndirect reads as having no alpha of its own.
      dst[x * 4 + 3] = bytesPerPixel == 4 && bm->bitsPerPixel == 32 ? src[x * bytesPerPixel + 3] : 0;
    }
    ++set;
  }
  return set;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  std::shared_ptr<const IconImage> image = yvplatform::iconImage(icon);
  if (!image || info == nullptr) return FALSE;
  // Read once, so that the bitmap's depth and the alpha written below agree even if the setting
  // changes meanwhile.
  const int bits = g_screenBits.load();
  auto color = newBitmap(image->width, image->height, bits);
  auto mask = newBitmap(image->width, image->height, 1);
  if (!color || !mask) return FALSE;
  for (std::size_t i = 0; i < static_cast<std::size_t>(image->width) * image->height; ++i) {
    const std::uint8_t* p = image->rgba.data() + i * 4;
    std::uint8_t* c = color->bgra.data() + i * 4;
    // Icon pixels are red, green, blue, alpha; bitmaps store blue first, so the ends are swapped.
    c[0] = p[2];
    c[1] = p[1];
    c[2] = p[0];
    c[3] = bits == 32 ? p[3] : 0;
    // White in the mask means transparent. The cut is at half alpha: 127 becomes white, 128 black.
    std::memset(mask->bgra.data() + i * 4, p[3] < 128 ? 0xFF : 0x00, 3);
  }
  *info = ICONINFO{};
  info->fIcon = TRUE;
  // Both bitmaps are new objects that now belong to the caller, who must delete them.
  info->hbmColor = addBitmap(color);
  info->hbmMask = addBitmap(mask);
  return TRUE;
}

HICON CreateIconIndirect(const ICONINFO* info) {
  if (info == nullptr) return nullptr;
  std::shared_ptr<BitmapObject> color = lookup<BitmapObject>(HandleKind::Bitmap, info->hbmColor);
  std::shared_ptr<BitmapObject> mask = lookup<BitmapObject>(HandleKind::Bitmap, info->hbmMask);
  if (!color || !mask || color->width != mask->width || color->height != mask->height) return nullptr;
  const std::size_t pixels = static_cast<std::size_t>(color->width) * color->height;
  bool ownAlpha = false;
  // Looks for a single non-zero alpha byte in a 32-bit colour bitmap and stops there. If all are
  // zero, the alpha channel counts as unused and the mask decides.
  for (std::size_t i = 0; color->bitsPerPixel == 32 && i < pixels && !ownAlpha; ++i)
    ownAlpha = color->bgra[i * 4 + 3] != 0;
  IconImage image(color->width, color->height);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* c = color->bgra.data() + i * 4;
    std::uint8_t* p = image.rgba.data() + i * 4;
    p[0] = c[2];
    p[1] = c[1];
    p[2] = c[0];
    // With the mask in charge, pixels become fully clear or fully opaque: an alpha of 200 that
    // went through GetIconInfo at 24 bits returns as 255, and one of 100 as 0. A wholly
    // transparent 32-bit icon also takes this path and stays transparent, as its mask is all
    // white.
    p[3] = ownAlpha ? c[3] : (mask->bgra[i * 4] != 0 ? 0 : 255);
  }
  return yvplatform::createIcon(image);
}

HDC GetDC(HWND) {
  auto dc = std::make_shared<DCObject>();
  // No canvas is set, so this context measures and doesn't draw. The empty rectangle keeps the
  // clip stack from being empty.
  dc->clips.push_back(RECT{});
  return addDC(std::move(dc));
}

int ReleaseDC(HWND, HDC dc) {
  yvplatform::deleteDC(dc);
  return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::shared_ptr<DCObject> d = dcOf(dc);
  // Fonts are the one kind that can be selected; other handles give null and change nothing.
  if (!d || HandleTable::kindOf(value(object)) != HandleKind::Font) return nullptr;
  // Returns the stock font when none was selected, so the caller can put the result back later.
  const HFONT previous = d->state.font ? d->state.font : stockGuiFont();
  // Stores the handle, not a share in the object. If the font is deleted while selected, fontOf
  // falls back to the stock font.
  d->state.font = object;
  return previous;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
  std::shared_ptr<DCObject> d = dcOf(dc);
  std::shared_ptr<const IconImage> image = yvplatform::iconImage(icon);
  if (!d || !image) return FALSE;
  // A width or height of zero or less means the image's own size, decided separately for the two.
  const RECT target{x, y, x + (cx > 0 ? cx : image->width), y + (cy > 0 ? cy : image->height)};
  onCanvas(*d, [&](drawing::Canvas& c) { c.image(*image, toCanvas(*d, target)); });
  return TRUE;
}

namespace yvplatform {

// The clip is given in canvas coordinates and stored as it is; the origin is added to the
// rectangles of later drawing calls. The canvas is not owned, so the context must be deleted
// before the canvas goes away.
HDC createPaintDC(drawing::Canvas* canvas, POINT origin, const RECT& clip) {
  auto dc = std::make_shared<DCObject>();
  dc->canvas = canvas;
  dc->origin = origin;
  dc->clips.push_back(clip);
  return addDC(std::move(dc));
}

void deleteDC(HDC dc) { removeObject(HandleKind::DC, dc); }

// Average character width and height of the font, with the stock font standing in for a null
// handle.
SIZE dialogBaseUnits(HFONT font) {
  const drawing::FontMetrics m = drawing::metrics(fontOf(font));
  return SIZE{m.averageCharWidth, m.height};
}

}  // namespace yvplatform

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // Refuses a second handle, so the one already owned isn't overwritten and lost.
  if (m_hObject != nullptr || object == nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach clears the member before the handle is deleted, so a later call or the destructor finds
  // nothing left to delete. The :: picks the global function; without it the name would refer to
  // this method.
  return ::DeleteObject(Detach());
}

CFont::~CFont() = default;
CBrush::~CBrush() = default;
CDC::~CDC() = default;

BOOL CFont::CreateFontIndirectW(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }

int CFont::GetLogFont(LOGFONTW* font) const { return GetObjectW(m_hObject, sizeof(LOGFONTW), font); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

// The pointer leads into the DCObject and is valid until the context is deleted. The caller must
// not delete it.
CDC* CDC::FromHandle(HDC dc) {
  std::shared_ptr<DCObject> d = dcOf(dc);
  return d ? &d->wrapper : nullptr;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  // Returns the colour it replaces. 0 stands for a dead handle but is also black, so it is no
  // proof of failure.
  return d ? std::exchange(d->state.text, color) : 0;
}

COLORREF CDC::GetTextColor() const {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  return d ? d->state.text : 0;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  return d ? std::exchange(d->state.background, color) : 0;
}

COLORREF CDC::GetBkColor() const {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  return d ? d->state.background : 0;
}

int CDC::SetBkMode(int mode) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  return d ? std::exchange(d->state.mode, mode) : 0;
}

HFONT CDC::SelectObject(CFont* font) { return font ? ::SelectObject(m_hDC, font->m_hObject) : nullptr; }

HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d) return;
  // Stays in force after the fill and becomes the backdrop of later opaque text.
  d->state.background = color;  // as MFC's FillSolidRect does
  onCanvas(*d, [&](drawing::Canvas& c) { c.fill(toCanvas(*d, rect), color); });
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  FillSolidRect(RECT{x, y, x + cx, y + cy}, color);
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  // Holds the brush for the whole call; a null or deleted one means nothing is drawn.
  std::shared_ptr<BrushObject> b = brush ? lookup<BrushObject>(HandleKind::Brush, brush->m_hObject) : nullptr;
  if (!d || !b || rect == nullptr) return;
  onCanvas(*d, [&](drawing::Canvas& c) { c.fill(toCanvas(*d, *rect), b->color); });
}

void CDC::Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d) return;
  onCanvas(*d, [&](drawing::Canvas& c) {
    const RECT cr = toCanvas(*d, r);
    // The top and left lines stop one pixel short, leaving the top-right and bottom-left corners
    // to bottomRight. In a 10 by 10 square the top line covers x 0 to 8 and the right line fills
    // column 9.
    c.fill(RECT{cr.left, cr.top, cr.right - 1, cr.top + 1}, topLeft);
    c.fill(RECT{cr.left, cr.top, cr.left + 1, cr.bottom - 1}, topLeft);
    c.fill(RECT{cr.right - 1, cr.top, cr.right, cr.bottom}, bottomRight);
    c.fill(RECT{cr.left, cr.bottom - 1, cr.right, cr.bottom}, bottomRight);
  });
}

int CDC::DrawTextW(const std::wstring& text, RECT* rect, UINT format) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d || rect == nullptr) return 0;
  const drawing::Font font = fontOf(d->state.font);
  // Measures without drawing: the rectangle keeps its top-left corner and is resized to fit the
  // text, with its old width handed in as the limit.
  if (format & DT_CALCRECT) {
    const SIZE size = drawing::measureText(text, font, format, rect->right - rect->left);
    rect->right = rect->left + size.cx;
    rect->bottom = rect->top + size.cy;
    return size.cy;
  }
  // onCanvas would skip the step and leave the height at 0, so a measuring context gets its height
  // from measureText.
  if (d->canvas == nullptr) return drawing::measureText(text, font, format, rect->right - rect->left).cy;
  int height = 0;
  const COLORREF background = d->state.background;
  onCanvas(*d, [&](drawing::Canvas& c) {
    // A null background pointer tells the canvas to leave what is behind the text alone.
    height =
        c.text(text, toCanvas(*d, *rect), format, font, d->state.text, d->state.mode == OPAQUE ? &background : nullptr);
  });
  return height;
}

SIZE CDC::GetTextExtent(const std::wstring& text) const {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  // DT_NOPREFIX makes an ampersand count as a character and not as an underline mark.
  return d ? drawing::measureText(text, fontOf(d->state.font), DT_SINGLELINE | DT_NOPREFIX, 0) : SIZE{};
}

BOOL CDC::GetTextMetricsW(TEXTMETRICW* metrics) const {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d || metrics == nullptr) return FALSE;
  const drawing::Font font = fontOf(d->state.font);
  const drawing::FontMetrics m = drawing::metrics(font);
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmAveCharWidth = m.averageCharWidth;
  metrics->tmWeight = font.weight;
  return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon, int cx, int cy) {
  return DrawIconEx(m_hDC, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
}

int CDC::SaveDC() {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d) return 0;
  DrawState s = d->state;
  // The clip stack itself isn't copied. Its size is enough, since IntersectClipRect just adds
  // entries on top.
  s.clipDepth = d->clips.size();
  d->saved.push_back(s);
  // The number returned counts from 1 and can be passed to RestoreDC; 0 means failure.
  return static_cast<int>(d->saved.size());
}

BOOL CDC::RestoreDC(int saved) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d || d->saved.empty()) return FALSE;
  // A negative number means the latest save, whatever its value. 0 turns into a huge index and
  // fails the next test.
  const std::size_t index = saved < 0 ? d->saved.size() - 1 : static_cast<std::size_t>(saved - 1);
  if (index >= d->saved.size()) return FALSE;
  d->state = d->saved[index];
  d->clips.resize(d->state.clipDepth);
  // Drops the restored entry and the ones saved after it: after three saves, RestoreDC(2) uses
  // index 1 and leaves one. It must follow the copy of the state above.
  d->saved.resize(index);
  return TRUE;
}

int CDC::IntersectClipRect(const RECT& rect) {
  std::shared_ptr<DCObject> d = dcOf(m_hDC);
  if (!d) return 0;
  // Pushes a new clip instead of changing the current one, so RestoreDC can bring the wider one
  // back. A clip can shrink this way but not grow.
  d->clips.push_back(intersect(d->clips.back(), toCanvas(*d, rect)));
  return 1;
}

namespace gditest {
void setScreenBitsPerPixel(int bits) {
  // Other depths are ignored. Bitmaps that already exist keep the depth they were made with.
  if (bits == 24 || bits == 32) g_screenBits.store(bits);
}
// Includes device contexts as well as fonts, brushes and bitmaps, so a context not yet released
// shows up here too.
int liveGdiObjects() { return g_liveObjects.load(); }
}  // namespace gditest
