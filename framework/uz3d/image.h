#pragma once
// A rendered image: width x height pixels of four bytes (red, green, blue, alpha), rows from
// the top, and its writers: PNG (libpng, zlib level 1 with the SUB filter, RGB), JPEG
// (libjpeg, quality 90) and BMP (24-bit, bottom-up rows), chosen by the file's extension.
#include <cstdint>
#include <memory>

#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/namespaces.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvvaluetypes.h"

namespace uZ3dv7m5p1i3199t0 {

template <class T>
using Color4d = YV_1_1::Vec4d<T>;

class UZ_API Image : public YV_1_1::BaseNode {
  UZ_DECLARE_CLASS()
 public:
  Image(std::uint32_t width, std::uint32_t height);
  ~Image() override;

  std::uint32_t getWidth() const noexcept { return width_; }
  std::uint32_t getHeight() const noexcept { return height_; }
  Color4d<unsigned char>* getImageData() noexcept { return pixels_.get(); }
  const Color4d<unsigned char>* getImageData() const noexcept { return pixels_.get(); }

  // Writes the image to the path in the format its extension names ("png", "jpg" or
  // "jpeg", "bmp", in any case), complete or not at all for readers (a temporary file
  // beside it is renamed into place, without a flush to disk; an existing file is
  // replaced). False for another extension or when writing fails.
  virtual bool save(const YV_1_1::String& path) const;

  // The encoders alone, for callers that write elsewhere; false when encoding fails.
  bool encodePng(std::string& out) const;
  bool encodeJpeg(std::string& out) const;
  bool encodeBmp(std::string& out) const;

 private:
  std::uint32_t width_, height_;
  std::unique_ptr<Color4d<unsigned char>[]> pixels_;
};

}  // namespace uZ3dv7m5p1i3199t0
