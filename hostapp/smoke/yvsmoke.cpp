// Loads the interfaces library the way a host does, without a host application registered,
// and unloads it again, printing what happened.
#include <cstdio>
#include <string>

#include "platform/module.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : yvplatform::executableDirectory() + "/libyvinterfaces.so";
  std::printf("loading %s\n", path.c_str());
  std::string error;
  HMODULE module = yvplatform::loadLibrary(path, &error);
  if (!module) {
    std::printf("load failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("loaded at %p\n", static_cast<void*>(module));
  if (!yvplatform::freeLibrary(module)) {
    std::printf("unload failed\n");
    return 1;
  }
  const bool gone = !yvplatform::isLibraryLoaded(path);
  std::printf("unloaded; library %s\n", gone ? "gone from memory" : "STILL MAPPED");
  return gone ? 0 : 1;
}
