// shell [FILE]: commands one a line, from a file or standard input, in one process: the host
// comes up once, so that an app activated on one line runs its task on the next. Words are
// separated by blanks; '...' and "..." quote, a backslash escapes the next character; blank
// lines and lines that start with # are skipped. A failing line ends a script (its exit
// code is the program's); at a terminal the shell goes on with the next line.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "commandline.h"
#include "files.h"
#include "hosterror.h"
#include "terminal.h"

namespace yvhost {
namespace {

// The words of a line; nothing for a quote that is not closed.
std::optional<std::vector<std::string>> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
      inWord = true;
    } else if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (quote == 0 && (c == ' ' || c == '\t' || c == '\r')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

int runShell(Session& session, const std::string& file) {
  std::ifstream script;
  if (!file.empty()) {
    requireReadableFile(file, "run the script");
    script.open(file);
  }
  std::istream& in = file.empty() ? std::cin : script;
  const std::string name = file.empty() ? "standard input" : file;
  const bool interactive = file.empty() && ::isatty(STDIN_FILENO) == 1;
  int last = kExitOk;
  std::string line;
  for (int number = 1;; ++number) {
    if (interactive) session.terminal().printError("yvhost> ");
    if (!std::getline(in, line)) break;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    const std::optional<std::vector<std::string>> words = splitWords(line);
    if (!words) {
      session.terminal().error(where + "a quote is not closed.");
      last = kExitUsage;
    } else {
      last = runShellLine(session, *words, where);
    }
    if (last != kExitOk && !interactive) return last;
  }
  return interactive ? kExitOk : last;
}

}  // namespace

void addShellCommand(CLI::App& cli, Action& chosen) {
  auto file = std::make_shared<std::string>();
  CLI::App* sub = cli.add_subcommand(
      "shell", "Runs commands one a line from a file or standard input, in one process (e.g. apps activate, then run)");
  sub->add_option("FILE", *file, "The script; standard input without it (e.g. steps.txt)");
  sub->footer("Example:\n  printf 'apps activate Greeter\\nrun Greet\\n' | yvhost shell");
  sub->callback([file, &chosen] {
    chosen = [file](Session& s) {
      if (const int code = runShell(s, *file); code != kExitOk)
        throw HostError("", code);  // each line reported its own
    };
  });
}

}  // namespace yvhost
