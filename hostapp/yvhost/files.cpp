#include "files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hosterror.h"
#include "platform/file.h"

namespace yvhost {

void requireReadableFile(const std::string& path, const std::string& what) {
  if (!yvplatform::pathExists(path)) throw HostError("cannot " + what + " " + path + ": no such file.");
  if (yvplatform::isFolder(path)) throw HostError("cannot " + what + " " + path + ": it is a folder.");
  if (::access(path.c_str(), R_OK) != 0)
    throw HostError("cannot " + what + " " + path + ": " + std::strerror(errno) + ".");
}

void requireFolder(const std::string& path, const std::string& what) {
  if (!yvplatform::isFolder(path)) throw HostError("cannot " + what + " " + path + ": no such folder.");
}

void requireWritableFile(const std::string& path, const std::string& what) {
  if (yvplatform::isFolder(path)) throw HostError("cannot " + what + " " + path + ": it is a folder.");
  const std::string folder = std::filesystem::path(absolutePath(path)).parent_path().string();
  if (!yvplatform::isFolder(folder))
    throw HostError("cannot " + what + " " + path + ": no such folder " + folder + ".");
  if (::access(folder.c_str(), W_OK) != 0)
    throw HostError("cannot " + what + " " + path + ": " + std::strerror(errno) + ".");
}

std::string imageFormatOf(const std::string& path) {
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return {};
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == "jpeg") return "jpg";
  return extension == "png" || extension == "jpg" || extension == "bmp" ? extension : std::string();
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

}  // namespace yvhost
