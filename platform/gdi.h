#pragma once
// GDI under its Win32 and MFC names: system colours, fonts, brushes, bitmaps with their
// device-independent bits, icons taken apart and put together, and device contexts (CDC)
// that draw on a canvas of the drawing back end (platform/drawing.h). All objects are
// opaque handles of the handle table; a stale handle draws nothing and reads as empty.
//
// A device context either paints (the window model hands one to WM_PAINT and owner
// drawing) or only measures (GetDC, GetDC of a window outside painting): then text is
// measured as it would be drawn and nothing is drawn.
#include <cstdint>
#include <string>

#include "platform/export.h"
#include "platform/win32types.h"

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// System colours (Windows' indices and its default scheme's values).
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
// RGB(240, 240, 240) for COLOR_BTNFACE; black for an unknown index.
PLATFORM_API COLORREF GetSysColor(int index);

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  wchar_t lfFaceName[32] = {};
};

struct TEXTMETRICW {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmAveCharWidth = 0;
  LONG tmWeight = 0;
};

// The face name is kept as given; every face is drawn in DejaVu Sans (drawing.h).
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
// The font the window model gives windows without one of their own: "MS Shell Dlg" at
// 8 points on a 96-dpi screen (lfHeight -11).
constexpr int DEFAULT_GUI_FONT = 17;
PLATFORM_API HGDIOBJ GetStockObject(int index);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
// The brush of a system colour; DeleteObject leaves it alone.
PLATFORM_API HBRUSH GetSysColorBrush(int index);
// Fonts and brushes: the LOGFONTW or the colour; bitmaps: a BITMAP. The bytes written, 0
// for a stale handle or a buffer too small.
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};
PLATFORM_API int GetObjectW(HGDIOBJ object, int size, void* out);
// Destroys a font, brush or bitmap; stock objects and system brushes stay. FALSE for a
// stale handle.
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);

// Bitmaps and their device-independent bits (uncompressed, 24 or 32 bits per pixel).
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;  // > 0: bottom-up rows, < 0: top-down
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// A bitmap of the screen's depth (32 bits per pixel unless a test set another).
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// With bits null: fills the header with the bitmap's width, height (positive), planes, its
// own depth and image size, and answers its height. Otherwise copies `lines` rows from
// `start` (in the header's row order) into bits at the header's depth (24 or 32; rows
// padded to 4 bytes; 32-bit pixels are blue, green, red, alpha) and answers the rows
// copied. 0 for a stale bitmap, a compression other than BI_RGB or another depth.
PLATFORM_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// Sets rows from bits at the header's depth (24 or 32); the alpha byte is kept only in a
// 32-bit bitmap. Answers the rows set, 0 on the failures of GetDIBits.
PLATFORM_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                           UINT usage);

struct ICONINFO {
  BOOL fIcon = TRUE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  HBITMAP hbmMask = nullptr;   // 1 bit per pixel: set where the icon is transparent
  HBITMAP hbmColor = nullptr;  // the screen's depth; alpha only at 32 bits
};
// Two new bitmaps of a live icon (the caller deletes them); FALSE for a stale icon.
PLATFORM_API BOOL GetIconInfo(HICON icon, ICONINFO* info);
// A new icon from a colour bitmap and its mask: the colour bitmap's alpha where it is
// 32 bits deep and carries any, the mask otherwise. Null when either bitmap is stale or
// their sizes differ.
PLATFORM_API HICON CreateIconIndirect(const ICONINFO* info);

// The screen's device context (measures only); released with ReleaseDC.
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// DrawText's flags.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DI_NORMAL = 0x0003;

PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Draws the icon scaled to cx x cy (0: its own size) at x, y of the context.
PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH background,
                             UINT flags);

class CDC;

namespace yvplatform {
namespace drawing {
class Canvas;
}
// A painting context on a canvas: coordinates are moved by origin and drawing is clipped to
// clip (canvas coordinates). Deleted with deleteDC.
PLATFORM_API HDC createPaintDC(drawing::Canvas* canvas, POINT origin, const RECT& clip);
PLATFORM_API void deleteDC(HDC dc);
// The dialog-unit base of a font: average character width and height in pixels.
PLATFORM_API SIZE dialogBaseUnits(HFONT font);
}  // namespace yvplatform

// MFC's GDI objects: each owns its handle and deletes it with itself.
class PLATFORM_API CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject();
  HGDIOBJ GetSafeHandle() const noexcept { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();

  HGDIOBJ m_hObject = nullptr;
};

class PLATFORM_API CFont : public CGdiObject {
 public:
  ~CFont() override;
  BOOL CreateFontIndirectW(const LOGFONTW* font);
  int GetLogFont(LOGFONTW* font) const;
  operator HFONT() const noexcept { return m_hObject; }
};

class PLATFORM_API CBrush : public CGdiObject {
 public:
  ~CBrush() override;
  BOOL CreateSolidBrush(COLORREF color);
  operator HBRUSH() const noexcept { return m_hObject; }
};

class PLATFORM_API CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  // The object of a live context, which lives as long as the context; null otherwise.
  static CDC* FromHandle(HDC dc);
  HDC GetSafeHdc() const noexcept { return m_hDC; }

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  // The font selected before (the default GUI font when none was).
  HFONT SelectObject(CFont* font);
  HGDIOBJ SelectObject(HGDIOBJ object);

  void FillSolidRect(const RECT& rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FillRect(const RECT* rect, CBrush* brush);
  void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
  // Draws (or with DT_CALCRECT only measures, moving rect's right and bottom edges to the
  // text's) and answers the text's height.
  int DrawTextW(const std::wstring& text, RECT* rect, UINT format);
  SIZE GetTextExtent(const std::wstring& text) const;
  BOOL GetTextMetricsW(TEXTMETRICW* metrics) const;
  BOOL DrawIcon(int x, int y, HICON icon, int cx, int cy);
  // Clips further drawing to the rectangle as well, until RestoreDC.
  int SaveDC();
  BOOL RestoreDC(int saved);
  int IntersectClipRect(const RECT& rect);

  HDC m_hDC = nullptr;
};

// Painting of a window between BeginPaint and EndPaint (platform/window.h).
class CWnd;
class PLATFORM_API CPaintDC : public CDC {
 public:
  // The window's context while the window model paints it; outside painting one that
  // only measures.
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;

 private:
  bool owned_ = false;
};

namespace gditest {
// The depth of the screen's bitmaps (24 or 32); others are refused.
PLATFORM_API void setScreenBitsPerPixel(int bits);
PLATFORM_API int liveGdiObjects();
}  // namespace gditest
