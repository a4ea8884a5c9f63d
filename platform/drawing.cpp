// The drawing back end: Cairo surfaces, Pango text layout and the font configuration that
// holds DejaVu Sans alone. Nothing else of the platform calls these libraries.
#include "platform/drawing.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/file.h"
#include "platform/gdi.h"
#include "platform/utf8.h"

namespace yvplatform::drawing {
namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kRegularFile = "DejaVuSans.ttf";
constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";
constexpr const char* kFamily = "DejaVu Sans";
constexpr int kDefaultEm = 11;

// Pango's font map and fontconfig are not safe to use from two threads at once: every
// call that lays out or measures text holds `lock`.
struct Fonts {
  std::mutex lock;
  // Written once while loading and only read afterwards, so fontProblem reads it without the lock.
  // Empty means text can be laid out.
  std::string problem;
  PangoFontMap* map = nullptr;
  // Measuring happens on a context over a 1 x 1 surface, set up like every canvas's.
  cairo_surface_t* scratchSurface = nullptr;
  cairo_t* scratch = nullptr;
  PangoContext* measuring = nullptr;
  double cellPerEm = 1.0;  // (ascent + descent) / em size
};

// Measuring and drawing contexts both come through here, so a size from measureText matches what
// Canvas::text later draws.
void setUpContext(PangoContext* context, cairo_t* cr) {
  // Unhinted outlines at fractional positions: the same layout on every machine.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 96.0);
  pango_cairo_update_context(cr, context);
}

std::string loadFonts(Fonts& f) {
  const std::string regular = std::string(kFontFolder) + kRegularFile;
  const std::string bold = std::string(kFontFolder) + kBoldFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(regular, ec) || !std::filesystem::is_regular_file(bold, ec))
    return "DejaVu Sans is missing (" + regular + ", " + bold + "; Debian package fonts-dejavu-core)";
  // A new configuration starts without any fonts, so only the two files added below can be
  // matched, whatever is installed on the machine.
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return "fontconfig could not make a configuration";
  const bool added = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(regular.c_str())) &&
                     FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(bold.c_str()));
  if (!added) {
    FcConfigDestroy(config);
    return "fontconfig could not read " + regular + " or " + bold;
  }
  f.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (f.map == nullptr) {
    FcConfigDestroy(config);
    return "Pango has no FreeType font map";
  }
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(f.map), config);  // the map keeps its own reference
  FcConfigDestroy(config);
  f.scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  f.scratch = cairo_create(f.scratchSurface);
  f.measuring = pango_font_map_create_context(f.map);
  setUpContext(f.measuring, f.scratch);

  PangoFontDescription* desc = pango_font_description_from_string(kFamily);
  // Measured at an em of 1000 pixels so that rounding hardly shows in the ratio. The metrics come
  // in Pango units, hence the division by PANGO_SCALE as well as by 1000.
  pango_font_description_set_absolute_size(desc, 1000.0 * PANGO_SCALE);
  PangoFontMetrics* m = pango_context_get_metrics(f.measuring, desc, nullptr);
  const double cell = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
  pango_font_metrics_unref(m);
  pango_font_description_free(desc);
  if (cell <= 0) return "DejaVu Sans reports no metrics";
  f.cellPerEm = cell / PANGO_SCALE / 1000.0;
  return {};
}

Fonts& fonts() {
  // Never destroyed: drawing may still happen while statics go at exit.
  static Fonts* f = [] {
    auto* made = new Fonts;
    made->problem = loadFonts(*made);
    return made;
  }();
  return *f;
}

// Follows LOGFONT's sign rule: a negative height is the em size itself, a positive one the cell
// height, which has to be scaled down. With cellPerEm at 1.2, height -12 gives an em of 12 and
// height 12 gives 10.
double emPixels(const Font& font, const Fonts& f) {
  if (font.height < 0) return -static_cast<double>(font.height);
  if (font.height > 0) return font.height / f.cellPerEm;
  return kDefaultEm;
}

PangoFontDescription* describe(const Font& font, const Fonts& f) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, kFamily);
  // Only a regular and a bold file are loaded, so the weight falls to one side: 500 is regular,
  // 600 and 700 are bold.
  pango_font_description_set_weight(desc, font.weight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, emPixels(font, f) * PANGO_SCALE);
  return desc;
}

// DrawText's mnemonic rule: "&x" shows x, "&&" shows one "&".
std::wstring withoutPrefixes(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone "&" at the end has nothing to mark and is kept: "A&" stays "A&", while "&&&x" becomes
    // "&x".
    if (text[i] == L'&' && i + 1 < text.size()) ++i;  // the marked character (or the second "&")
    out.push_back(text[i]);
  }
  return out;
}

// DT_SINGLELINE wins over DT_WORDBREAK, and a box without width cannot wrap, so such text keeps
// its natural lines.
bool wraps(UINT flags, int width) { return (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE) && width > 0; }

PangoAlignment alignment(UINT flags) {
  if (flags & DT_CENTER) return PANGO_ALIGN_CENTER;
  if (flags & DT_RIGHT) return PANGO_ALIGN_RIGHT;
  return PANGO_ALIGN_LEFT;
}

// A layout of the text as DrawText would lay it out in a box `width` pixels wide.
PangoLayout* layoutFor(PangoContext* context, const std::wstring& text, const Font& font, UINT flags, int width,
                       const Fonts& f) {
  // The caller drops the layout with g_object_unref and must hold the fonts' lock from here until
  // then.
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = describe(font, f);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  const std::string utf8 = toUtf8(flags & DT_NOPREFIX ? text : withoutPrefixes(text));
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  if (flags & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(layout, TRUE);
  // A width is set only for wrapping or an ellipsis. Otherwise the layout keeps its natural size,
  // and Canvas::text, which asks for the width to tell the two cases apart, places the block
  // itself.
  if (wraps(flags, width)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  } else if ((flags & DT_END_ELLIPSIS) && width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_alignment(layout, alignment(flags));
  return layout;
}

// The laid-out block in whole pixels; x is where the widest line starts inside the box.
struct Block {
  int x = 0;
  int width = 0;
  int height = 0;
};

// Rounds outwards so that the logical block always fits: a start of 1.5 and a width of 10.2 give x
// 1 and a right edge of 12 (from 11.7), so width 11.
Block blockOf(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  Block b;
  b.x = PANGO_PIXELS_FLOOR(logical.x);
  b.width = PANGO_PIXELS_CEIL(logical.x + logical.width) - b.x;
  b.height = PANGO_PIXELS_CEIL(logical.height);
  return b;
}

void setColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void rectPath(cairo_t* cr, const RECT& r) { cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top); }

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

cairo_status_t appendBytes(void* bytes, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(bytes)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string fontProblem() { return fonts().problem; }

FontMetrics metrics(const Font& font) {
  Fonts& f = fonts();
  FontMetrics out;
  std::lock_guard<std::mutex> guard(f.lock);
  if (!f.problem.empty()) return out;
  PangoFontDescription* desc = describe(font, f);
  PangoFontMetrics* m = pango_context_get_metrics(f.measuring, desc, nullptr);
  // Rounded one by one and then added, so height is exactly ascent plus descent: 10.4 and 2.4 give
  // 10 + 2 = 12, though their sum 12.8 would round to 13.
  out.ascent = static_cast<int>(std::lround(pango_font_metrics_get_ascent(m) / double(PANGO_SCALE)));
  out.descent = static_cast<int>(std::lround(pango_font_metrics_get_descent(m) / double(PANGO_SCALE)));
  out.height = out.ascent + out.descent;
  pango_font_metrics_unref(m);
  PangoLayout* layout = layoutFor(f.measuring, L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", font,
                                  DT_SINGLELINE | DT_NOPREFIX, 0, f);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  const long width = std::lround(logical.width / double(PANGO_SCALE));
  // The 52 letters over 26 give twice the average, and adding 1 before halving rounds it: a width
  // of 340 gives 13, then 7 (340 / 52 is 6.5).
  out.averageCharWidth = static_cast<int>((width / 26 + 1) / 2);
  pango_font_description_free(desc);
  return out;
}

// Lays the text out as Canvas::text does, under the same flags; a width of 0 measures it
// unwrapped. Without fonts it answers a default SIZE.
SIZE measureText(const std::wstring& text, const Font& font, UINT flags, int width) {
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  if (!f.problem.empty()) return SIZE{};
  PangoLayout* layout = layoutFor(f.measuring, text, font, flags, width, f);
  const Block b = blockOf(layout);
  g_object_unref(layout);
  return SIZE{b.width, b.height};
}

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoContext* context = nullptr;
  int width = 0;
  int height = 0;
  int clipDepth = 0;

  // Each pointer is checked because create may give up halfway, and the context stays null when
  // there is no font map.
  ~Impl() {
    if (context) g_object_unref(context);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

Canvas::Canvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Canvas::~Canvas() = default;

std::unique_ptr<Canvas> Canvas::create(int width, int height) {
  if (width <= 0 || height <= 0 || width > MaxImageSide || height > MaxImageSide) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo hands back an error object instead of null, so the status has to be asked; Impl's
  // destructor releases it on the early return.
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  impl->cr = cairo_create(impl->surface);
  if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) return nullptr;
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  // Without a font map the canvas still fills and draws images, but text draws nothing and returns
  // 0.
  if (f.map != nullptr) {
    impl->context = pango_font_map_create_context(f.map);
    setUpContext(impl->context, impl->cr);
  }
  return std::unique_ptr<Canvas>(new Canvas(std::move(impl)));
}

int Canvas::width() const noexcept { return impl_->width; }
int Canvas::height() const noexcept { return impl_->height; }

void Canvas::pushClip(const RECT& rect) {
  // Saves the state for popClip to restore. The new clip is intersected with the current one, so
  // nesting can only narrow the area; an empty rectangle shuts out all drawing until the matching
  // popClip.
  cairo_save(impl_->cr);
  rectPath(impl_->cr, empty(rect) ? RECT{} : rect);
  cairo_clip(impl_->cr);
  ++impl_->clipDepth;
}

void Canvas::popClip() {
  // An unmatched cairo_restore would put the context into an error state, after which it draws
  // nothing more.
  if (impl_->clipDepth == 0) return;
  --impl_->clipDepth;
  cairo_restore(impl_->cr);
}

void Canvas::fill(const RECT& rect, COLORREF color) {
  if (empty(rect)) return;
  setColor(impl_->cr, color);
  rectPath(impl_->cr, rect);
  cairo_fill(impl_->cr);
}

void Canvas::image(const IconImage& img, const RECT& rect) {
  if (!img.valid() || empty(rect)) return;
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
  if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(src);
    return;
  }
  // Cairo must be told around direct access to the pixels: flush before, mark dirty after the
  // loop.
  cairo_surface_flush(src);
  unsigned char* data = cairo_image_surface_get_data(src);
  const int stride = cairo_image_surface_get_stride(src);
  for (int y = 0; y < img.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
      const unsigned a = p[3];
      // ARGB32 holds colours already multiplied by alpha in one native 32-bit word, alpha on top.
      // A channel of 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  cairo_surface_mark_dirty(src);
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_translate(cr, rect.left, rect.top);
  const bool sameSize = rect.right - rect.left == img.width && rect.bottom - rect.top == img.height;
  cairo_scale(cr, double(rect.right - rect.left) / img.width, double(rect.bottom - rect.top) / img.height);
  cairo_set_source_surface(cr, src, 0, 0);
  // At the same size each source pixel lands on one target pixel, and the nearest filter copies it
  // unchanged; smoothing is kept for real scaling.
  cairo_pattern_set_filter(cairo_get_source(cr), sameSize ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // Paint covers the whole clip, but outside the image the source is transparent, so only `rect`
  // changes.
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(src);
}

int Canvas::text(const std::wstring& text, const RECT& rect, UINT flags, const Font& font, COLORREF color,
                 const COLORREF* background) {
  Fonts& f = fonts();
  // Held to the end and not recursive: nothing called below may take it again, which rules out
  // measureText and metrics; fill takes no lock.
  std::lock_guard<std::mutex> guard(f.lock);
  if (impl_->context == nullptr || text.empty()) return 0;
  const int boxWidth = rect.right - rect.left;
  PangoLayout* layout = layoutFor(impl_->context, text, font, flags, boxWidth, f);
  const Block b = blockOf(layout);
  const bool boxed = pango_layout_get_width(layout) > 0;
  // A layout without a box width is placed by hand; one with a box aligns its own lines.
  int x = rect.left;
  // A block of 40 in a box of 100 starts 30 in; one of 100 in a box of 40 starts 30 to the left,
  // and both ends stick out equally.
  if (!boxed && (flags & DT_CENTER)) x = rect.left + (boxWidth - b.width) / 2;
  if (!boxed && (flags & DT_RIGHT)) x = rect.right - b.width;
  int y = rect.top;
  // Vertical placement counts for single-line text only, as in DrawText; other text starts at the
  // top. With both flags set DT_BOTTOM wins, being applied last.
  if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) y = rect.top + (rect.bottom - rect.top - b.height) / 2;
  if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) y = rect.bottom - b.height;

  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  if (!(flags & DT_NOCLIP)) {
    rectPath(cr, empty(rect) ? RECT{} : rect);
    cairo_clip(cr);
  }
  if (background) {
    // The background covers the text block, not the whole rectangle. In a boxed layout Pango has
    // shifted the lines by b.x, which must be added; placed by hand, x is already the block's left
    // edge.
    const int left = boxed ? x + b.x : x;
    fill(RECT{left, y, left + b.width, y + b.height}, *background);
  }
  setColor(cr, color);
  // Placed by hand, b.x is taken off so that the block, not the layout's origin, starts at x.
  cairo_move_to(cr, boxed ? x : x - b.x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return b.height;
}

IconImage Canvas::pixels() const {
  IconImage out(impl_->width, impl_->height);
  cairo_surface_flush(impl_->surface);
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  for (int y = 0; y < impl_->height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < impl_->width; ++x) {
      // Undoes the premultiplication, with rounding loss at partial alpha: a stored 100 at alpha
      // 128 gives (25500 + 64) / 128 = 199 where 200 went in. Alpha 0 has no colour left and gives
      // 0.
      const std::uint32_t v = row[x];
      const unsigned a = v >> 24;
      // Opaque pixels (nearly all of a window) need no division.
      auto un = [a](unsigned c) { return a == 255 ? c : a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      std::uint8_t* p = out.rgba.data() + (static_cast<std::size_t>(y) * impl_->width + x) * 4;
      p[0] = static_cast<std::uint8_t>(un((v >> 16) & 0xFF));
      p[1] = static_cast<std::uint8_t>(un((v >> 8) & 0xFF));
      p[2] = static_cast<std::uint8_t>(un(v & 0xFF));
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

bool Canvas::writePng(const std::string& path, std::string* problem) const {
  auto fail = [&](const std::string& why) {
    if (problem) *problem = why;
    return false;
  };
  std::string bytes;
  cairo_surface_flush(impl_->surface);
  // Encoded fully in memory first, so a failure to encode leaves a file already at `path` as it
  // was.
  if (cairo_surface_write_to_png_stream(impl_->surface, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
    return fail("Cairo could not encode the picture");
  // Whole or not at all for every reader; not flushed to disk: a rendering can be made again.
  if (!writeFileReplacing(path, bytes.data(), bytes.size(), /*replaceExisting=*/true, /*durable=*/false))
    return fail("cannot write " + path + ": " + std::strerror(errno));
  return true;
}

}  // namespace yvplatform::drawing
