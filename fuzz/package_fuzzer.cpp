// Fuzzes app package files (docs/packages.md) through the public AppPackage::read and
// AppPackage::unpack: the bytes are the package, unpacked into a folder deep inside a
// private one. Nothing may be written outside that folder: after the unpack the private
// folder holds the package, the folders down to the target and what lies in the target,
// nothing else. A package that unpacks whole is packed again from what it unpacked to, and
// that package must read with the same result and unpack to the same files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "apps/apppackage.h"
#include "fuzzsupport.h"

using namespace uZv7m5p1i3199t0;
namespace fs = std::filesystem;

namespace {

// Deep enough that a name climbing out of the target by "../" lands inside the private
// folder, where the walk below sees it.
constexpr const char* kTargetPath = "a/b/c/d/e/f/g/h/out";

const yvfuzz::RunFolder& folder() {
  static const yvfuzz::RunFolder f;
  return f;
}

int read(const std::string& package) {
  SmartPtr<AppPackage> p;
  const int status = AppPackage::read(*File::fromString(String::fromUTF8(package)), p);
  YV_FUZZ_CHECK((status == 0) == static_cast<bool>(p));
  return status;
}

int unpack(const std::string& package, const std::string& target) {
  YV_FUZZ_CHECK(Directory::fromString(String::fromUTF8(target))->create());
  return AppPackage::unpack(*File::fromString(String::fromUTF8(package)),
                            *Directory::fromString(String::fromUTF8(target)));
}

// Every item below the private folder is the package, a folder on the way to the target or
// inside the target.
void checkNothingOutside(const std::string& package, const std::string& target) {
  const fs::path root(folder().path());
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    if (p == fs::path(package)) continue;
    const fs::path relative = p.lexically_relative(target);
    if (!relative.empty() && *relative.begin() != "..") continue;  // inside the target
    const std::string up = fs::path(target).lexically_relative(p).generic_string();
    std::error_code ec;
    YV_FUZZ_CHECK(it->is_directory(ec) && up.find("..") == std::string::npos);
  }
}

// The files below a folder: relative name to content.
std::map<std::string, std::string> tree(const std::string& top) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    const std::string name = e.path().lexically_relative(top).generic_string();
    files[name] = e.is_regular_file() ? yvfuzz::readFile(e.path().string()) : std::string("<folder>");
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const yvfuzz::RunFolder& run = folder();
  run.clear();
  const std::string package = run / "app.qpk";
  const std::string target = run / kTargetPath;
  yvfuzz::writeFile(package, data, size);
  const int status = read(package);
  const int unpacked = unpack(package, target);
  checkNothingOutside(package, target);
  if (unpacked != 0) return 0;

  // What unpacked packs again, and that package reads and unpacks the same.
  const std::string again = run / "again.qpk";
  YV_FUZZ_CHECK(AppPackage::pack(*Directory::fromString(String::fromUTF8(target)),
                                 *File::fromString(String::fromUTF8(again))) == 0);
  YV_FUZZ_CHECK(read(again) == status);
  const std::string second = run / "second";
  YV_FUZZ_CHECK(unpack(again, second) == 0);
  YV_FUZZ_CHECK(tree(second) == tree(target));
  return 0;
}
