// Fuzzes the stream form of attribute containers (docs/attrcontainer.md): the bytes are read
// into a framework object; what reads (every benign code) is written again, must read back
// without complaint into a new object, and that one must write the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzzsupport.h"
#include "uzlib/modelstream.h"
#include "uzlib/object.h"

using namespace uZv7m5p1i3199t0;

namespace {

int read(AttrContainer& c, const std::string& text) {
  std::istringstream is(text);
  ReadContextBase ctx;
  return c.readFrom(is, &ctx);
}

std::string write(AttrContainer& c, bool writeDefaults) {
  std::ostringstream os;
  WriteContextBase ctx(ModelFormat::TEXT, writeDefaults);
  YV_FUZZ_CHECK(c.writeTo(os, &ctx) == 0);
  return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  yvfuzz::Input in(data, size);
  const bool writeDefaults = (in.byte() & 1) != 0;
  SmartPtr<Object> first(new Object());
  if (failureCode(read(*first, in.restAsText())) != 0) return 0;
  const std::string written = write(*first, writeDefaults);
  SmartPtr<Object> second(new Object());
  YV_FUZZ_CHECK(read(*second, written) == 0);
  YV_FUZZ_CHECK(write(*second, writeDefaults) == written);
  return 0;
}
