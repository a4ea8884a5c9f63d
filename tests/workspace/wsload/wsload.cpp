// Loads a workspace file in a process of its own, as a host that has just started does:
// `wsload FILE` exits 0 when the file loads, else 1 with the reason on stderr.
#include <iostream>

#include "uzlib/models.h"
#include "uzlib/modelstorage.h"

int main(int argc, char** argv) {
  namespace uZ = uZv7m5p1i3199t0;
  if (argc != 2) return 2;
  const int id = uZ::Models::instance()->newContext(L"wsload", true, false, 0);
  uZ::ModelStorage storage(true, uZ::Models::instance()->context(id));
  const bool loaded = static_cast<bool>(storage.load(YV_1_1::String::fromUTF8(argv[1]), false, false, -1));
  if (!loaded) std::cerr << storage.lastError() << "\n";
  uZ::Models::instance()->rmContext(id);
  return loaded ? 0 : 1;
}
