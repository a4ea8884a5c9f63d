// Fuzzes the app manifest's XML form (docs/manifest.md): the bytes are read into a new
// manifest as AppPackage::read reads AppManifest.xml, and its API version is checked. A
// manifest that reads is written again, must read back into another manifest with the same
// values, and that one must write the same document.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "apps/appmanifest.h"
#include "fuzzsupport.h"
#include "uzlib/version.h"
#include "uzlib/xmlsupport.h"
#include "yvvaluetypes.h"

using namespace uZv7m5p1i3199t0;
using YV_1_1::failureCode;

namespace {

SmartPtr<AppManifest> newManifest() {
  SmartPtr<AppManifest> m(new AppManifest());
  m->init(BaseNode::CreateNew, nullptr);
  return m;
}

int read(AppManifest& m, const std::string& bytes) {
  std::istringstream is(bytes);
  return XMLSupport::the()->fromXMLv2(is, m);
}

std::string write(AppManifest& m) {
  std::ostringstream os;
  YV_FUZZ_CHECK(XMLSupport::the()->toXMLv2(os, m));
  return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SmartPtr<AppManifest> first = newManifest();
  if (failureCode(read(*first, std::string(reinterpret_cast<const char*>(data), size))) != 0) return 0;
  VersionNum required;
  const int status = first->checkApiVersion(&required);
  YV_FUZZ_CHECK(status == 0 || status == 1 || status == 20);

  const std::string written = write(*first);
  SmartPtr<AppManifest> second = newManifest();
  YV_FUZZ_CHECK(read(*second, written) == XMLSupport::Ok);
  for (unsigned token = AppManifest::NameToken; token <= AppManifest::MinimumRequiredApiToken; ++token)
    YV_FUZZ_CHECK(second->getValue(token).compareEquality(first->getValue(token)));
  YV_FUZZ_CHECK(write(*second) == written);
  return 0;
}
