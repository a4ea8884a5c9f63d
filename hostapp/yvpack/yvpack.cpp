// Packs an app folder into a package file with the interfaces library's own pack code:
//   yvpack <app folder> <package file>
// Exit code 0 on success; 1 when packing failed (the package file is then absent); 2 for
// a wrong command line.
#include <cstdio>

#include "apps/apppackage.h"
#include "uzlib/models.h"
#include "yvbase/filesystem.h"

int main(int argc, char** argv) {
  // The library's log lines (which file could not be packed) go to the error output.
  uZ::Models::instance()->setLogSink(
      [](const uZ::Models::LogLine& line) { std::fprintf(stderr, "yvpack: %s\n", line.text.stringUTF8().c_str()); });
  if (argc != 3) {
    std::fprintf(stderr, "usage: yvpack <app folder> <package file>\n");
    return 2;
  }
  const auto folder = YV_1_1::Directory::fromString(YV_1_1::String(argv[1]));
  const auto target = YV_1_1::File::fromString(YV_1_1::String(argv[2]));
  if (!folder || !target) {
    std::fprintf(stderr, "yvpack: empty folder or package name\n");
    return 2;
  }
  const int status = uZ::AppPackage::pack(*folder, *target);
  if (status != 0) std::fprintf(stderr, "yvpack: packing %s into %s failed (%d)\n", argv[1], argv[2], status);
  return status == 0 ? 0 : 1;
}
