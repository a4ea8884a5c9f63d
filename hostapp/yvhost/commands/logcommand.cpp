// log [-n N]: where the host's log is and its last lines (without starting the host, so
// that its own start-up adds none).
#include <CLI/CLI.hpp>
#include <memory>

#include "commandline.h"
#include "home.h"
#include "hostlog.h"
#include "terminal.h"

namespace yvhost {

void addLogCommand(CLI::App& cli, Action& chosen) {
  auto lines = std::make_shared<std::size_t>(20);
  CLI::App* sub = cli.add_subcommand("log", "Shows where the log is and its last lines");
  sub->add_option("-n,--lines", *lines, "How many of the last lines (default 20; e.g. -n 50)");
  sub->footer("Example:\n  yvhost log -n 50");
  sub->callback([lines, &chosen] {
    chosen = [lines](Session& s) {
      const std::string path = s.homeFolder().logFile();
      s.terminal().print("log: " + path);
      for (const std::string& line : HostLog::lastLines(path, *lines)) s.terminal().print(line);
    };
  });
}

}  // namespace yvhost
