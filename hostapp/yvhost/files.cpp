/*
 * Turns a bad path into a HostError before a command starts work, and makes paths independent of
 * the current folder.
 */
#include "files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hosterror.h"
#include "platform/file.h"

namespace yvhost {

// The checks go from the plain reasons to the system's own, so a missing file or a folder gets its
// clear sentence.
void requireReadableFile(const std::string& path, const std::string& what) {
  if (!yvplatform::pathExists(path)) throw HostError("cannot " + what + " " + path + ": no such file.");
  if (yvplatform::isFolder(path)) throw HostError("cannot " + what + " " + path + ": it is a folder.");
  if (::access(path.c_str(), R_OK) != 0)
    throw HostError("cannot " + what + " " + path + ": " + std::strerror(errno) + ".");
}

void requireFolder(const std::string& path, const std::string& what) {
  if (!yvplatform::isFolder(path)) throw HostError("cannot " + what + " " + path + ": no such folder.");
}

}  // namespace yvhost

namespace yvhost {

// Works on the text alone: the file need not exist and links are not followed. From /home/u,
// "x/../a.png" gives "/home/u/a.png".
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

}  // namespace yvhost
