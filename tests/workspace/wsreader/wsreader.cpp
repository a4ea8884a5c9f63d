// Opens a workspace file in a process of its own with the public API alone and writes what
// it reads (wsdescribe.h) to standard output. Exit 0, or 1 when the workspace does not open.
#include <cstdio>

#include "wsdescribe.h"
#include "yvbase/module.h"

int main(int argc, char** argv) {
  using namespace YV_1_1;
  if (argc != 2) return 2;
  static Module* module = new Module();
  SmartPtr<YVWorkspace> ws = YVWorkspace::openWorkspace(String::fromUTF8(argv[1]), *module);
  if (!ws) {
    std::fputs("the workspace does not open\n", stdout);
    return 1;
  }
  const std::string text = wsdescribe::describe(*ws);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
