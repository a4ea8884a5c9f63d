// Fuzzes workspace files and their point files (docs/workspace-file.md) through the public
// ModelStorage::load. The input is split: a 32-bit little-endian length, that many bytes of
// workspace file ("site.yvws"), the rest its point file ("site.yvws.points"). A workspace
// that loads is saved again, must load back, and the model read back must equal the first
// in every object, attribute and point record.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "modelsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const yvfuzz::RunFolder run;
  run.clear();
  yvfuzz::Input in(data, size);
  const yvfuzz::Bytes workspace = in.take(in.word());
  const yvfuzz::Bytes points = in.rest();
  yvfuzz::writeFile(run / "site.yvws", workspace.data(), workspace.size());
  yvfuzz::writeFile(run / "site.yvws.points", points.data(), points.size());

  const yvfuzz::OwnContext first;
  if (!yvfuzz::loadWorkspace(first, run / "site.yvws")) return 0;
  yvfuzz::saveWorkspace(first, run / "again.yvws");
  const yvfuzz::OwnContext second;
  YV_FUZZ_CHECK(yvfuzz::loadWorkspace(second, run / "again.yvws"));
  YV_FUZZ_CHECK(yvfuzz::describeModel(first) == yvfuzz::describeModel(second));
  return 0;
}
