/*
 * Decodes image files to plain RGB and compares colours in them, so that tests can check what was
 * drawn. PNG and JPEG files are decoded in the process into a Picture, while the Python route runs
 * a script and parses the numbers it prints. The region checks, colourNear and shareOf, both rest
 * on near and skip positions outside the picture, because Picture::at does no bounds check.
 */
#include "imagecheck.h"

#include <jpeglib.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "testsupport.h"

namespace viewstest {

bool decodePng(const std::string& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two read calls: it makes libpng convert to three bytes per pixel, and
  // PNG_IMAGE_SIZE depends on it. A 64 x 48 image needs 9216 bytes.
  image.format = PNG_FORMAT_RGB;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

namespace {

struct JpegError {
  // Must stay the first member: jpegFail casts the pointer to the manager back to the whole
  // JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};
// libjpeg's own handler ends the process: a damaged file must be a refusal instead.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

bool decodeJpeg(const std::string& path, Picture& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  jpeg_create_decompress(&info);
  // A libjpeg error in the calls below returns here with 1. Keep objects with destructors out of
  // the code after this point, since longjmp would skip them.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return false;
  }
  jpeg_stdio_src(&info, f);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) std::longjmp(error.jump, 1);
  // Must follow jpeg_read_header, which sets the default, and precede jpeg_start_decompress, which
  // applies it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = int(info.output_width);
  out.height = int(info.output_height);
  out.rgb.assign(std::size_t(out.width) * out.height * 3, 0);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline with each row read, which moves the target and ends the
    // loop.
    JSAMPROW row = out.rgb.data() + std::size_t(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return true;
}

bool decodeWithPython(const std::string& path, const std::vector<std::pair<int, int>>& pixels, int& width, int& height,
                      std::vector<Rgb>& colours) {
  const char* python = std::getenv("YV_PYTHON");
  std::string command = std::string(python ? python : "python3") + " '" + yvtest::sourceDir() +
                        "/tests/views/decode_image.py' '" + path + "'";
  for (const auto& [x, y] : pixels) command += " " + std::to_string(x) + "," + std::to_string(y);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  std::array<char, 256> chunk;
  while (std::fgets(chunk.data(), int(chunk.size()), pipe) != nullptr) text += chunk.data();
  // A non-zero exit status of the script counts as a failed decode, whatever it printed.
  if (pclose(pipe) != 0) return false;
  std::istringstream in(text);
  if (!(in >> width >> height)) return false;
  colours.clear();
  Rgb c;
  while (in >> c.r >> c.g >> c.b) colours.push_back(c);
  // The script has to print one colour for each pixel asked for; fewer or more is a failure.
  return colours.size() == pixels.size();
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Searches a square, not a circle: radius 2 covers 25 pixels, and one match is enough.
bool colourNear(const Picture& p, int x, int y, const Rgb& colour, int radius, int tolerance) {
  for (int yy = y - radius; yy <= y + radius; ++yy)
    for (int xx = x - radius; xx <= x + radius; ++xx)
      if (xx >= 0 && yy >= 0 && xx < p.width && yy < p.height && near(p.at(xx, yy), colour, tolerance)) return true;
  return false;
}

double shareOf(const Picture& p, int x0, int y0, int x1, int y1, const Rgb& colour, int tolerance) {
  int hits = 0, all = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x, ++all)
      if (x >= 0 && y >= 0 && x < p.width && y < p.height && near(p.at(x, y), colour, tolerance)) ++hits;
  // Both corners are inclusive, and positions outside the picture count in the total but never as
  // hits. A rectangle half outside a matching picture gives 0.5, an empty one 0.
  return all ? double(hits) / all : 0.0;
}

}  // namespace viewstest
