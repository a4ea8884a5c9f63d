/*
 * Keeps the host's home folder: finds its default place, makes it with its apps folder and a link
 * to the installer, and stores which apps are active. The constructor prepares the folder before
 * anything is read or written in it. The active apps go through a small text file closed by a
 * checksum, which the writer and the reader must build over the same bytes.
 */
#include "home.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "files.h"
#include "hosterror.h"
#include "platform/file.h"
#include "platform/module.h"

namespace yvhost {
namespace {

constexpr char kInstallationHeader[] = "yvhost installation 1";
constexpr char kActivePrefix[] = "active ";
constexpr char kChecksumPrefix[] = "crc32 ";

// Eight lower-case hex digits, padded with zeros, so that reader and writer can compare them as
// text.
std::string checksumOf(const std::string& text) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
  return hex;
}

}  // namespace

std::string HomeFolder::defaultPath() {
  // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls through to HOME. With
  // neither the result is empty, for the caller to handle.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data) + "/yvhost";
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
    return std::string(home) + "/.local/share/yvhost";
  return {};
}

HomeFolder::HomeFolder(const std::string& path) : path_(absolutePath(path)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  if (!yvplatform::makeFolders(path_) || !yvplatform::makeFolder(appsFolder()))
    throw HostError("cannot make the home folder " + path_ + ": " + std::strerror(errno) + ".");
  linkInstaller();
}

void HomeFolder::linkInstaller() const {
  const std::string installer = yvplatform::executableDirectory() + "/AppInstaller";
  const std::string link = path_ + "/AppInstaller";
  std::error_code ec;
  // A link that is missing or unreadable gives an empty path here, so it is made anew.
  if (std::filesystem::read_symlink(link, ec) == installer) return;
  // A new link beside the old one, renamed over it: the link is never missing.
  const std::string fresh = link + "." + std::to_string(::getpid());
  // Clears what an earlier process with the same id may have left, as create_symlink fails on an
  // existing name.
  std::filesystem::remove(fresh, ec);
  std::filesystem::create_symlink(installer, fresh, ec);
  if (!ec) std::filesystem::rename(fresh, link, ec);
  if (ec) {
    std::filesystem::remove(fresh, ec);
    throw HostError("cannot link the app installer into " + path_ + ".");
  }
}

std::set<std::string> HomeFolder::readActiveApps() const {
  std::ifstream in(installationFile(), std::ios::binary);
  if (!in) return {};
  std::set<std::string> names;
  std::string line, body;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.rfind(kChecksumPrefix, 0) == 0) {
      // The checksum must follow a header, match the lines before it and be the last line; a file
      // cut short never gets here and is reported as damaged.
      if (header && line.substr(sizeof kChecksumPrefix - 1) == checksumOf(body) && in.peek() == EOF) return names;
      break;
    }
    body += line + "\n";
    if (!header) {
      header = line == kInstallationHeader;
      if (!header) break;
    } else if (line.rfind(kActivePrefix, 0) == 0 && line.size() > sizeof kActivePrefix - 1) {
      names.insert(line.substr(sizeof kActivePrefix - 1));
    } else {
      break;
    }
  }
  throw HostError("the installation file " + installationFile() +
                  " is damaged; remove it to start without active apps.");
}

void HomeFolder::writeActiveApps(const std::set<std::string>& names) const {
  std::string text = std::string(kInstallationHeader) + "\n";
  for (const std::string& name : names) text += kActivePrefix + name + "\n";
  // The checksum is computed before its line is appended, so it covers the header and the active
  // lines, just as body does when reading.
  text += kChecksumPrefix + checksumOf(text) + "\n";
  if (!yvplatform::writeFileReplacing(installationFile(), text.data(), text.size()))
    throw HostError("cannot write the installation file " + installationFile() + ".");
}

}  // namespace yvhost
