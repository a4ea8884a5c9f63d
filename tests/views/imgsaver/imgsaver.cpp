// Saves an image in a process of its own, for the crash tests: imgsaver PATH RED LIMIT
// writes a 64 x 48 image of one colour (red RED, green 40, blue 200) to PATH, in the
// format of its extension. With LIMIT >= 0 the process may write no more than LIMIT bytes
// to any file: the write that goes beyond kills it there (SIGXFSZ), so a test can end the
// save at any byte of the file. Exit 0 after a save, 1 when the save failed.
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

#include "uz3d/image.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  uZ3dv7m5p1i3199t0::Image image(64, 48);
  const auto red = static_cast<unsigned char>(std::atoi(argv[2]));
  std::fill_n(image.getImageData(), 64 * 48, uZ3dv7m5p1i3199t0::Color4d<unsigned char>(red, 40, 200, 255));
  const long limit = std::atol(argv[3]);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (limit >= 0) {
    const rlimit size{rlim_t(limit), rlim_t(limit)};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
  }
  return image.save(YV_1_1::String::fromUTF8(argv[1])) ? 0 : 1;
}
