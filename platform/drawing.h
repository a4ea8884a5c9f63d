#pragma once
// The drawing back end of the window model: an RGBA canvas with fills, images and text
// laid out the way DrawText lays it out. Every call into Cairo, Pango and fontconfig is in
// drawing.cpp; the rest of the platform draws through gdi.h (CDC) and never sees them.
//
// Text is DejaVu Sans (Debian fonts-dejavu-core), loaded from its files into a font
// configuration of its own: every face name a program asks for ("MS Shell Dlg" and the
// rest) is drawn in it, so no other font is ever substituted. When the files are missing,
// fontProblem() says so and nothing measures or draws text.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/export.h"
#include "platform/icon.h"
#include "platform/win32types.h"

namespace yvplatform::drawing {

// A font as LOGFONT gives it: height < 0 is the em size in pixels, > 0 the cell height
// (ascent + descent), 0 the default (-11); weight 700 and above is bold.
struct Font {
  int height = -11;
  int weight = 400;
  bool italic = false;
  bool underline = false;
};

// Whole pixels, as TEXTMETRIC gives them; averageCharWidth is the dialog-unit base (the
// mean width of "a".."z" and "A".."Z", rounded as Windows rounds it).
struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;
  int averageCharWidth = 0;
};

// Empty when the fonts load; otherwise what is missing (the file paths it looked for).
PLATFORM_API std::string fontProblem();
PLATFORM_API FontMetrics metrics(const Font& font);
// The size of text laid out with DrawText's flags (DT_*), wrapped at `width` pixels when
// the flags ask for word breaks. "&" marks a mnemonic unless DT_NOPREFIX is given.
PLATFORM_API SIZE measureText(const std::wstring& text, const Font& font, UINT flags, int width);

class PLATFORM_API Canvas {
 public:
  // Transparent black; null for a size outside 1..MaxImageSide or when Cairo fails.
  static std::unique_ptr<Canvas> create(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const noexcept;
  int height() const noexcept;

  // Drawing is clipped to the intersection of the pushed rectangles.
  void pushClip(const RECT& rect);
  void popClip();
  void fill(const RECT& rect, COLORREF color);
  // The image scaled into the rectangle, blended by its alpha.
  void image(const IconImage& image, const RECT& rect);
  // Text in the rectangle with DrawText's flags (alignment, DT_SINGLELINE, DT_VCENTER,
  // DT_WORDBREAK, DT_END_ELLIPSIS; clipped to the rectangle unless DT_NOCLIP). With a
  // background, the text's extent is filled with it first (the opaque mode). Returns the
  // height of the laid-out text.
  int text(const std::wstring& text, const RECT& rect, UINT flags, const Font& font, COLORREF color,
           const COLORREF* background);

  IconImage pixels() const;
  // Written under a temporary name in the target's folder and renamed into place.
  bool writePng(const std::string& path, std::string* problem) const;

 private:
  struct Impl;
  explicit Canvas(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace yvplatform::drawing
