/*
 * Answers path questions from process state: an override under a mutex wins over the link to the
 * running program, and the current folder is read afresh for each call. Failures come back as
 * empty text or false.
 */
#include "uzbase/apppaths.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/file.h"

namespace uZv7m5p1i3199t0 {

namespace {

struct PathOverride {
  std::mutex lock;
  String path;
};

PathOverride& pathOverride() {
  static PathOverride instance;
  return instance;
}

std::string ownExecutable() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts long paths without an error, so a result that fills all
  // 4096 bytes counts as cut off and gives the empty text.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

String getApplicationFilePath() {
  {
    PathOverride& o = pathOverride();
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.path.isEmpty()) return o.path;
  }
  return String::fromUTF8(ownExecutable());
}

void setApplicationFilePath(const String& path) {
  PathOverride& o = pathOverride();
  std::lock_guard<std::mutex> guard(o.lock);
  o.path = path;
}

String getDirectory(const String& path) {
  std::string p = path.stringPath();
  // "C:\a\b.txt" becomes "C:/a/b.txt", whose last slash is at index 4, so the answer is "C:/a/".
  std::replace(p.begin(), p.end(), '\\', '/');
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return String::EMPTY;
  return String::fromUTF8(p.substr(0, slash + 1));
}

String getCurrentDirectoryPath() {
  std::string p = yvplatform::currentDirectory();
  if (p.empty()) return String::EMPTY;
  if (p.back() != '/') p.push_back('/');
  return String::fromUTF8(p);
}

bool setCurrentDirectoryPath(const String& path) { return !path.isEmpty() && ::chdir(path.stringPath().c_str()) == 0; }

}  // namespace uZv7m5p1i3199t0
