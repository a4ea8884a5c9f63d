#pragma once
// A private temporary folder for a test: made with mkdtemp in the temporary folder, removed
// with everything in it when the holder goes (read-only files and folders included).
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace yvtest {

class TempFolder {
 public:
  explicit TempFolder(const char* prefix = "yvtest.") {
    if (!yvplatform::makeTempFolder(yvplatform::tempDirectory(), prefix, &path_)) path_.clear();
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only results of a test must not stop the clean-up.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }

 private:
  std::string path_;
};

}  // namespace yvtest
