// Fuzzes the PTX importer (framework/uzlib/ptxreader.h) through the public importPtx: the
// bytes are a PTX file. A refused file is refused with a message. Scans that import are
// saved as a workspace, which must load back to the same model, point records included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "modelsupport.h"
#include "uzlib/ptxreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const yvfuzz::RunFolder run;
  run.clear();
  yvfuzz::writeFile(run / "scan.ptx", data, size);

  const yvfuzz::OwnContext first;
  std::string message;
  if (uZv7m5p1i3199t0::importPtx(*first, run / "scan.ptx", &message) != uZv7m5p1i3199t0::IoOk) {
    YV_FUZZ_CHECK(!message.empty());
    return 0;
  }
  yvfuzz::saveWorkspace(first, run / "site.yvws");
  const yvfuzz::OwnContext second;
  YV_FUZZ_CHECK(yvfuzz::loadWorkspace(second, run / "site.yvws"));
  YV_FUZZ_CHECK(yvfuzz::describeModel(first) == yvfuzz::describeModel(second));
  return 0;
}
