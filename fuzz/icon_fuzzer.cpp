// Fuzzes the image decoders of the platform layer (ICO, PNG, BMP and the bare DIB of an icon
// entry) with the same bytes: every decoder either refuses them or gives an image whose
// pixels are all there, of a size within the decoders' limit. An ICO file is also asked for
// the sizes of its images, and a decoded ICO image for the asked size.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzzsupport.h"
#include "platform/icon.h"

using namespace yvplatform;

namespace {

void checkImage(const std::optional<IconImage>& image) {
  if (!image) return;
  YV_FUZZ_CHECK(image->valid());
  YV_FUZZ_CHECK(image->width <= MaxImageSide && image->height <= MaxImageSide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkImage(decodePng(data, size));
  checkImage(decodeBmp(data, size));
  checkImage(decodeImage(data, size));
  checkImage(decodeDib(data, size, true));
  checkImage(decodeDib(data, size, false));
  const auto sizes = icoImageSizes(data, size);
  for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{16, 16}, std::pair{64, 64}}) {
    const std::optional<IconImage> ico = decodeIco(data, size, cx, cy);
    checkImage(ico);
    if (!ico) continue;
    YV_FUZZ_CHECK(!sizes.empty());
    if (cx > 0) YV_FUZZ_CHECK(ico->width == cx && ico->height == cy);
  }
  return 0;
}
