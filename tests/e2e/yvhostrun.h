#pragma once
// Runs yvhost as a user does: a process of its own with an argument vector, a private home
// folder, standard input from a text (or /dev/null), standard output and error caught.
#include <string>
#include <vector>

namespace e2e {

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
  // The lines of standard error.
  std::vector<std::string> errLines() const;
};

// The built program (set by the build).
std::string yvhostPath();

// yvhost <args>, in `folder`, with `input` on standard input (none: /dev/null).
Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   const std::string* input = nullptr);

}  // namespace e2e
