#pragma once
// A command that failed: its message is one sentence that names the file or app (printed
// as "yvhost: <message>"), or empty when the failure was reported already. The exit code
// is 1 (a failed command) unless said otherwise.
#include <stdexcept>
#include <string>

namespace yvhost {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message, int exitCode = 1) : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const noexcept { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace yvhost
