#pragma once
// A helper program of the tests (in yvtest::binDir()) run as a child process whose
// standard output the test reads: to its end, or a byte at a time while the child waits to
// be killed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport.h"

extern char** environ;

namespace yvtest {

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string path = binDir() + "/" + program;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) kill();
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }
  // The next byte of its output; -1 when it closed it (it ended).
  int readByte() {
    unsigned char c = 0;
    ssize_t n;
    do {
      n = read(out_, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
  }
  // The rest of its output, then its exit code (-1 when a signal ended it).
  std::string readAll() {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(out_, buf, sizeof buf)) != 0;) {
      if (n > 0) text.append(buf, std::size_t(n));
      if (n < 0 && errno != EINTR) break;
    }
    return text;
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends it with SIGKILL: no clean-up of its own runs.
  int kill() {
    ::kill(pid_, SIGKILL);
    return wait();
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace yvtest
