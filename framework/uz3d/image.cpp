/*
 * Holds RGBA pixels and turns them into PNG, JPEG or BMP bytes in memory. Saving picks an encoder
 * by extension and passes the finished bytes on to be written, so a failed encoding leaves the
 * target file untouched. The encoders drop alpha and work row by row. The two image libraries
 * report errors by a long jump back into the encoder, which then cleans up and returns false.
 */
#include "uz3d/image.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "yvbase/module.h"

namespace uZ3dv7m5p1i3199t0 {
namespace {

std::string lowerExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "out.d/view" has no extension, while
  // "out.d/view.PNG" gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  // Converts only ASCII letters, so the result does not depend on the locale and the bytes of
  // other UTF-8 characters stay as they are.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext;
}

// One row of RGBA pixels as RGB.
void toRgb(const Color4d<unsigned char>* row, std::uint32_t width, std::vector<unsigned char>& rgb) {
  // The encoders pass the same vector for every row, so after the first row its size no longer
  // changes and nothing is allocated.
  rgb.resize(std::size_t(width) * 3);
  for (std::uint32_t x = 0; x < width; ++x) {
    rgb[3 * x] = row[x].x;
    rgb[3 * x + 1] = row[x].y;
    rgb[3 * x + 2] = row[x].z;
  }
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Needed although empty: without a flush function libpng falls back to its own, which treats the
// output pointer as a FILE.
void pngFlush(png_structp) {}

struct JpegError {
  // Must stay the first member: jpegFail gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
// libjpeg expects this function not to return; its default version ends the process.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Lowest byte first, whatever the machine's byte order: 54 in four bytes is 36 00 00 00 in
// hexadecimal.
void putLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

UZ_IMPLEMENT_CLASS(Image, L"Image", YV_1_1::BaseNode, uZv7m5p1i3199t0::frameworkModule())

Image::Image(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), pixels_(new Color4d<unsigned char>[std::size_t(width) * height]) {}

Image::~Image() = default;

// Appends to out without clearing it, so pass an empty string. After a failure it may hold part of
// a file.
bool Image::encodePng(std::string& out) const {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> rgb;
  // Errors in the libpng calls below come back here with a nonzero value. The vector is declared
  // above so that the jump does not skip its destructor.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  // Level 1 with the SUB filter: several times faster than the defaults at about the same
  // size for rendered views.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height_; ++y) {
    toRgb(pixels_.get() + std::size_t(y) * width_, width_, rgb);
    png_write_row(png, rgb.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Image::encodeJpeg(std::string& out) const {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  // Replaced before the first call that can fail, so errors reach the setjmp below instead of
  // ending the process. An image without rows or columns, or one beyond libjpeg's size limit,
  // fails this way.
  error.manager.error_exit = jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> rgb;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width_;
  info.image_height = height_;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    toRgb(pixels_.get() + std::size_t(info.next_scanline) * width_, width_, rgb);
    JSAMPROW row = rgb.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Finishing writes the last bytes and sets buffer and size to their final values, so the copy
  // must come after it. The buffer was allocated by libjpeg and is freed here with free.
  jpeg_finish_compress(&info);
  out.assign(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

bool Image::encodeBmp(std::string& out) const {
  // Rows are padded to a multiple of four bytes: five pixels take 15 bytes and are stored as 16.
  const std::uint32_t rowBytes = (width_ * 3 + 3) & ~3u;
  const std::uint64_t dataBytes = std::uint64_t(rowBytes) * height_;
  // The size field in the header has 32 bits. The 54 bytes are a 14-byte file header and a 40-byte
  // info header.
  if (dataBytes + 54 > 0xFFFFFFFFu) return false;
  out.clear();
  out.reserve(std::size_t(dataBytes) + 54);
  out += "BM";
  putLe(out, std::uint32_t(dataBytes + 54), 4);
  putLe(out, 0, 4);
  putLe(out, 54, 4);
  putLe(out, 40, 4);  // BITMAPINFOHEADER
  putLe(out, width_, 4);
  putLe(out, height_, 4);  // positive: rows bottom-up
  putLe(out, 1, 2);
  putLe(out, 24, 2);
  putLe(out, 0, 4);  // no compression
  putLe(out, std::uint32_t(dataBytes), 4);
  putLe(out, 2835, 4);  // 72 dpi
  putLe(out, 2835, 4);
  putLe(out, 0, 4);
  putLe(out, 0, 4);
  // Padding bytes are never written in the loop, so they keep the zeros set here.
  std::string row(rowBytes, '\0');
  // The test comes before the decrement takes effect in the body, so an unsigned y runs from
  // height_ - 1 down to 0 and an image without rows skips the loop.
  for (std::uint32_t y = height_; y-- > 0;) {
    const Color4d<unsigned char>* p = pixels_.get() + std::size_t(y) * width_;
    for (std::uint32_t x = 0; x < width_; ++x) {
      row[3 * x] = char(p[x].z);  // blue, green, red
      row[3 * x + 1] = char(p[x].y);
      row[3 * x + 2] = char(p[x].x);
    }
    out += row;
  }
  return true;
}

bool Image::save(const YV_1_1::String& path) const {
  // For an unknown extension encoded stays false, and the && at the end then skips the write.
  const std::string file = path.stringUTF8();
  const std::string ext = lowerExtension(file);
  std::string bytes;
  bool encoded = false;
  if (ext == "png")
    encoded = encodePng(bytes);
  else if (ext == "jpg" || ext == "jpeg")
    encoded = encodeJpeg(bytes);
  else if (ext == "bmp")
    encoded = encodeBmp(bytes);
  // Whole or not at all for every reader; not flushed to disk: a rendering can be made again,
  // and the flush would cost more than the encoding.
  return encoded && yvplatform::writeFileReplacing(file, bytes.data(), bytes.size(), /*replaceExisting=*/true,
                                                   /*durable=*/false);
}

}  // namespace uZ3dv7m5p1i3199t0
