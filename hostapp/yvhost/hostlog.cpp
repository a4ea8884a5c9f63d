#include "hostlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>

#include "hosterror.h"
#include "uzlib/models.h"

namespace yvhost {
namespace {

std::string utcStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// Log lines are single lines: breaks inside a text are written as blanks.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string levelName(int level) {
  return level == uZ::Models::kLogLevelInfo ? "info" : "level" + std::to_string(level);
}

}  // namespace

HostLog::HostLog(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) throw HostError("cannot open the log file " + path_ + ": " + std::strerror(errno) + ".");
}

HostLog::~HostLog() {
  if (fd_ >= 0) ::close(fd_);
}

void HostLog::start() {
  uZ::Models* models = uZ::Models::instance();
  models->setLogSink([this](const uZ::Models::LogLine& l) {
    std::string where = l.sourceFile.empty() ? std::string("-") : l.sourceFile;
    if (l.line > 0) where += ":" + std::to_string(l.line);
    line(levelName(l.level), where + " " + l.text.stringUTF8());
  });
  models->setUsageSink(
      [this](const std::string& name, const std::map<std::string, std::string>& fields) { usage(name, fields); });
}

void HostLog::stop() {
  uZ::Models* models = uZ::Models::instance();
  models->setLogSink(nullptr);
  models->setUsageSink(nullptr);
}

void HostLog::line(const std::string& kind, const std::string& text) {
  const std::string out = utcStamp() + " " + kind + " " + oneLine(text) + "\n";
  std::lock_guard<std::mutex> locked(lock_);
  // One write: appended whole (a failed log write is not worth failing the command for).
  [[maybe_unused]] const ssize_t written = ::write(fd_, out.data(), out.size());
}

void HostLog::usage(const std::string& name, const std::map<std::string, std::string>& fields) {
  std::string text = name + " (";
  for (const auto& [key, value] : fields) text += (text.back() == '(' ? "" : " ") + key + "=" + value;
  line("usage", text + ")");
  std::lock_guard<std::mutex> locked(lock_);
  ++usage_[name];
}

int HostLog::usageCount(const std::string& text) const {
  std::lock_guard<std::mutex> locked(lock_);
  auto it = usage_.find(text);
  return it == usage_.end() ? 0 : it->second;
}

std::vector<std::string> HostLog::lastLines(const std::string& path, std::size_t n) {
  std::ifstream in(path);
  std::deque<std::string> last;
  for (std::string l; std::getline(in, l);) {
    last.push_back(std::move(l));
    if (last.size() > n) last.pop_front();
  }
  return {last.begin(), last.end()};
}

}  // namespace yvhost
