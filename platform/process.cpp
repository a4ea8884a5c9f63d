/*
 * Starts programs with posix_spawn and collects their exit status. Both public functions go
 * through spawn; runProgram then waits and translates the status, while startProgram leaves the
 * wait to a detached thread so that the ended child does not stay a zombie. The child inherits the
 * caller's environment.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace yvplatform {

namespace {

// Starts the program; its process id, or -1.
pid_t spawn(const std::string& path, const std::vector<std::string>& arguments, const std::string& workingDirectory) {
  // Holds pointers into path and arguments, which outlive the call; the closing null marks the end
  // of the vector.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // A step that cannot be recorded would start the program elsewhere or on the caller's input.
  bool prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  // The child changes directory before it executes the program, so a relative path is resolved
  // from workingDirectory.
  if (prepared && !workingDirectory.empty())
    prepared = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str()) == 0;
  pid_t pid = 0;
  const int started = prepared ? posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number directly, so anything but 0 is a failure.
  return started == 0 ? pid : -1;
}

}  // namespace

bool runProgram(const std::string& path, const std::vector<std::string>& arguments, const std::string& workingDirectory,
                DWORD* exitCode) {
  const pid_t pid = spawn(path, arguments, workingDirectory);
  if (pid < 0) return false;
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Another wait error returns false although the program was started, and leaves *exitCode unset.
  if (waited != pid) return false;
  if (exitCode) {
    // An exit with 3 gives 3; a program ended by signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(status))
      *exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      *exitCode = static_cast<DWORD>(128 + WTERMSIG(status));
    else
      *exitCode = 255;
  }
  return true;
}

bool startProgram(const std::string& path, const std::vector<std::string>& arguments,
                  const std::string& workingDirectory) {
  const pid_t pid = spawn(path, arguments, workingDirectory);
  if (pid < 0) return false;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace yvplatform
