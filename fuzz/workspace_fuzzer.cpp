// Fuzzes workspace files and their point files (docs/workspace-file.md) through the public
// ModelStorage::load. The input is split: a 32-bit little-endian length, that many bytes of
// workspace file ("site.yvws"), a byte giving the length of the point file's name and that
// name, the rest the point file. A workspace that loads is saved again, must load back, and
// the model read back must equal the first in every object, attribute and point record.
// The workspace text is resealed first, so that its mutations reach the parser rather than
// stop at the checksum (the tests cover the refusal of damage).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "modelsupport.h"
#include "workspaceseal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const yvfuzz::RunFolder run;
  run.clear();
  yvfuzz::Input in(data, size);
  const yvfuzz::Bytes workspace = in.take(in.word());
  const yvfuzz::Bytes nameBytes = in.take(in.byte());
  const std::string name(nameBytes.begin(), nameBytes.end());
  const yvfuzz::Bytes points = in.rest();
  // The point file beside the workspace file, under a name of one component.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
    return 0;
  const std::string text = yvtest::resealed(std::string(workspace.begin(), workspace.end()));
  yvfuzz::writeFile(run / "site.yvws", text.data(), text.size());
  yvfuzz::writeFile(run / name, points.data(), points.size());

  const yvfuzz::OwnContext first;
  if (!yvfuzz::loadWorkspace(first, run / "site.yvws")) return 0;
  yvfuzz::saveWorkspace(first, run / "again.yvws");
  const yvfuzz::OwnContext second;
  YV_FUZZ_CHECK(yvfuzz::loadWorkspace(second, run / "again.yvws"));
  YV_FUZZ_CHECK(yvfuzz::describeModel(first) == yvfuzz::describeModel(second));
  return 0;
}
