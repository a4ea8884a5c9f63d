/*
 * Turns a command line into an action and runs it against a Session, giving back an exit code.
 * Each line gets a newly built CLI11 parser; parsing stores the chosen command's action, and
 * runChosen then calls it and maps exceptions to messages and codes. The program's own line and
 * the lines of a shell share this path, but a shell keeps one Session across its lines, so the
 * home folder and host made for one line serve the next.
 */
#include "commandline.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>

#include "home.h"
#include "host.h"
#include "hosterror.h"
#include "terminal.h"

namespace yvhost {
namespace {

constexpr char kVersion[] = "yvhost 1.1.0 (app API 1.1.0.0.0)";

struct GlobalOptions {
  std::string home;
  bool yes = false;
};

// The parser keeps references to options and chosen and writes to them while parsing, so both must
// outlive it.
std::unique_ptr<CLI::App> makeParser(LineKind kind, GlobalOptions& options, Action& chosen) {
  auto cli = std::make_unique<CLI::App>(
      "The host stand-in: imports scans, manages apps, runs their tasks, renders views and dialogs. Commands run in "
      "one process each; "
      "`shell` runs several in one.",
      "yvhost");
  // Guarantees that a successful parse has picked a command; otherwise chosen could stay an empty
  // function, and calling that throws.
  cli->require_subcommand(1);
  cli->fallthrough();  // global options may follow the command
  cli->footer(
      "Example:\n  yvhost --home /tmp/host import scan.ptx -o site.yvws\n\nEach command has --help of its own.");
  // A shell line gets neither --home, since its session already has a home folder path, nor a
  // nested shell further down.
  if (kind == LineKind::Program) {
    cli->set_version_flag("--version", kVersion);
    cli->add_option("--home", options.home,
                    "The host's home folder: its Apps folder, installation file and log (default: "
                    "$XDG_DATA_HOME/yvhost, e.g. --home ~/.local/share/yvhost)");
  }
  cli->add_flag("--yes,-y", options.yes, "Confirm installing and removing apps without asking (e.g. --yes)");
  addImportCommand(*cli, chosen);
  addInfoCommand(*cli, chosen);
  addAppsCommand(*cli, chosen);
  addTasksCommand(*cli, chosen);
  addRunCommand(*cli, chosen);
  addRenderCommand(*cli, chosen);
  addDialogCommand(*cli, chosen);
  addLogCommand(*cli, chosen);
  if (kind == LineKind::Program) addShellCommand(*cli, chosen);
  return cli;
}

// Help and the version are no errors; anything else CLI11 refuses is bad usage.
int parseFailed(CLI::App& cli, const CLI::ParseError& e, Terminal& terminal, const std::string& where) {
  // CLI11 reports --help and --version by throwing too, with a success code; cli.exit prints the
  // text they ask for.
  if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    cli.exit(e);
    return kExitOk;
  }
  // A word that is no command leaves CLI11 asking for one: name the word instead.
  const std::vector<std::string> rest = cli.remaining();
  // For example, "yvhost frob" reports "there is no command or option frob (see yvhost --help)."
  const std::string what = rest.empty() ? std::string(e.what()) : "there is no command or option " + rest.front();
  terminal.error(where + what + " (see yvhost --help).");
  return kExitUsage;
}

int runChosen(Session& session, const Action& chosen, const std::string& where) {
  int code = kExitOk;
  try {
    chosen(session);
  } catch (const HostError& e) {
    // An empty text means that the user has already been told, so the exit code alone is passed
    // on.
    if (e.what()[0] != '\0') session.terminal().error(where + e.what());
    code = e.exitCode();
  } catch (const std::exception& e) {
    session.terminal().error(where + "the command failed: " + e.what() + ".");
    code = kExitFailed;
  }
  // The active apps the command left are kept, whether it failed or not.
  try {
    // A failure to save turns success into 1 but never replaces the code of a command that failed
    // itself: 2 stays 2.
    session.commandDone();
  } catch (const HostError& e) {
    session.terminal().error(where + e.what());
    if (code == kExitOk) code = kExitFailed;
  }
  return code;
}

}  // namespace

Session::Session(Terminal& terminal, std::string home) : terminal_(terminal), home_(std::move(home)) {}

Session::~Session() = default;

// Made on first use and then kept. If the constructor throws, nothing is stored and the next call
// tries again.
const HomeFolder& Session::homeFolder() {
  if (homeFolder_) return *homeFolder_;
  if (home_.empty()) throw HostError("there is no home folder: give --home DIR (or set XDG_DATA_HOME or HOME).");
  homeFolder_ = std::make_unique<HomeFolder>(home_);
  return *homeFolder_;
}

Host& Session::host() {
  if (host_) return *host_;
  // Kept in a local until start() has returned: if it throws, the half-started host is destroyed
  // and host_ stays null, so a later shell line can try afresh.
  auto host = std::make_unique<Host>(terminal_);
  host->start(homeFolder().path());
  host_ = std::move(host);
  return *host_;
}

// Tests the pointer instead of calling host(), which would start a host just to save for a command
// that needed none.
void Session::commandDone() {
  if (host_) host_->saveActiveApps();
}

int runProgram(Terminal& terminal, int argc, char** argv) {
  GlobalOptions options;
  Action chosen;
  std::unique_ptr<CLI::App> cli = makeParser(LineKind::Program, options, chosen);
  try {
    cli->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return parseFailed(*cli, e, terminal, "");
  }
  terminal.setAssumeYes(options.yes);
  // An empty path is accepted here and refused in homeFolder(), so commands that need no home
  // folder still run without one.
  Session session(terminal, options.home.empty() ? HomeFolder::defaultPath() : options.home);
  return runChosen(session, chosen, "");
}

int runShellLine(Session& session, const std::vector<std::string>& words, const std::string& where) {
  GlobalOptions options;
  Action chosen;
  std::unique_ptr<CLI::App> cli = makeParser(LineKind::ShellLine, options, chosen);
  // The argv form of parse takes words in normal order, but the vector form wants them reversed:
  // "apps list" is passed as "list", "apps".
  std::vector<std::string> reversed(words.rbegin(), words.rend());  // CLI11 takes them last first
  try {
    cli->parse(reversed);
  } catch (const CLI::ParseError& e) {
    return parseFailed(*cli, e, session.terminal(), where);
  }
  // --yes on a shell line holds for that line alone. A line without it keeps the shell's own
  // setting, so a shell started with --yes goes on confirming.
  const bool yesBefore = session.terminal().assumeYes();
  if (options.yes) session.terminal().setAssumeYes(true);
  const int code = runChosen(session, chosen, where);
  session.terminal().setAssumeYes(yesBefore);
  return code;
}

}  // namespace yvhost
