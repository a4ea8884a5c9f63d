#pragma once
// The host's log file: the framework's log lines and usage records, one line each, appended
// with a UTC time stamp:
//   2026-12-28T09:15:02.125Z info appmanager:212 The app folder is not writable; ...
//   2026-12-28T09:15:02.311Z usage Activated app Greeter in version 1.2.0.0 (action=activate ...)
// Each line is one write to a file opened for appending, so that the lines of processes
// sharing a home do not mix.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace yvhost {

class HostLog {
 public:
  // Opens (or creates) the file; HostError when it cannot be.
  explicit HostLog(std::string path);
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // Becomes the framework's log and usage sink, until stop.
  void start();
  void stop();

  void line(const std::string& kind, const std::string& text);
  const std::string& path() const noexcept { return path_; }
  // Usage records written by this process whose text is `text`.
  int usageCount(const std::string& text) const;

  // The last n lines of a log file (fewer when it has fewer).
  static std::vector<std::string> lastLines(const std::string& path, std::size_t n);

 private:
  void usage(const std::string& name, const std::map<std::string, std::string>& fields);

  std::string path_;
  int fd_ = -1;
  mutable std::mutex lock_;
  std::map<std::string, int> usage_;
};

}  // namespace yvhost
