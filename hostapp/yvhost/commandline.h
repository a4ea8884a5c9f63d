#pragma once
// The command line of yvhost (CLI11): global options, one sub-command per command, and the
// runner that parses a line and runs what it chose. Each command lives in a file of
// commands/ and adds itself here (its options, help with an example, its action).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace yvhost {

class HomeFolder;
class Host;
class Terminal;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// What commands run against. The host comes up at the first command that needs it, so
// that --help, usage errors and commands without apps start nothing.
class Session {
 public:
  Session(Terminal& terminal, std::string home);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Terminal& terminal() const noexcept { return terminal_; }
  // The started host; HostError when it cannot start.
  Host& host();
  // The home folder (made when missing), without starting the host.
  const HomeFolder& homeFolder();
  // After each command: the active apps go to the installation file.
  void commandDone();

 private:
  Terminal& terminal_;
  std::string home_;
  std::unique_ptr<HomeFolder> homeFolder_;
  std::unique_ptr<Host> host_;
};

using Action = std::function<void(Session&)>;

// The program's own command line, or one line of `shell` (without --home and shell).
enum class LineKind { Program, ShellLine };

// The commands, each from its file in commands/. `chosen` is set while parsing when the
// command is chosen.
void addImportCommand(CLI::App& cli, Action& chosen);
void addInfoCommand(CLI::App& cli, Action& chosen);
void addAppsCommand(CLI::App& cli, Action& chosen);
void addTasksCommand(CLI::App& cli, Action& chosen);
void addRunCommand(CLI::App& cli, Action& chosen);
void addLogCommand(CLI::App& cli, Action& chosen);
void addShellCommand(CLI::App& cli, Action& chosen);

// The program: parses argv and runs the command. Its exit code.
int runProgram(Terminal& terminal, int argc, char** argv);
// One line of a shell, in the shell's session; `where` prefixes its messages (file and
// line). Its exit code.
int runShellLine(Session& session, const std::vector<std::string>& words, const std::string& where);

}  // namespace yvhost
