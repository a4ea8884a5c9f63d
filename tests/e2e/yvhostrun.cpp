/*
 * Starts a program with its three standard streams tied to files, waits for it to end, and hands
 * back the exit code with what it wrote. Each run gets a new scratch folder, which holds the
 * stream files and is removed once they have been read into the Outcome. With files in place of
 * pipes, the child cannot block on a full pipe while the parent does nothing but wait.
 */
#include "yvhostrun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file.h"

extern char** environ;

namespace e2e {
namespace {

// A file that cannot be opened reads as empty text, so a failed spawn leaves both texts empty.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::vector<std::string> Outcome::errLines() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string yvhostPath() { return YV_YVHOST; }

Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   const std::string* input) {
  std::string scratch;
  Outcome run;
  if (!yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvrun.", &scratch)) return run;
  const std::string in = input ? scratch + "/in" : "/dev/null", out = scratch + "/out", err = scratch + "/err";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // child opens it.
  if (input) std::ofstream(in, std::ios::binary) << *input;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order added, so the folder changes after the streams are open; a relative
  // program path is then looked up from `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code of its own; signal 9 gives 137.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = readAll(out);
  run.err = readAll(err);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);  // the scratch folder alone: `in` may be /dev/null
  return run;
}

}  // namespace e2e
