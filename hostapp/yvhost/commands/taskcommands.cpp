// tasks [WORKSPACE] and run TASK [--workspace WORKSPACE]: the commands the active apps
// registered, and running one as a click on its toolbar button does, through the main
// window on the UI thread.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <set>

#include "commandline.h"
#include "files.h"
#include "host.h"
#include "hosterror.h"
#include "names.h"
#include "platform/resources.h"
#include "terminal.h"
#include "uzlib/command.h"
#include "uzlib/mainframe.h"
#include "uzlib/restrictionmanager.h"

namespace yvhost {
namespace {

// An app's command is named "<app>_Tasks:<task>".
constexpr char kTaskSeparator[] = "_Tasks:";

// The permitted app commands by name.
std::vector<std::string> appTasks(Host& host) {
  // Reads the host's command table, so callers run it through onUi. Names without the separator
  // belong to no app and are left out; the sort makes the listing independent of the table's
  // order.
  std::vector<std::string> names;
  SmartPtr<uZ::RestrictionManager> permissions = host.application().getRestrictionManager();
  for (const auto& [name, command] : uZ::UIDispatcher::getCommands()) {
    const std::string text = name.stringUTF8();
    if (text.find(kTaskSeparator) == std::string::npos) continue;
    // A command counts only when the restriction manager grants it; without a manager the list
    // stays empty.
    if (permissions && permissions->isPermissionGranted(command, SmartPtr<const uZ::StateContext>()))
      names.push_back(text);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "<name>: <button commands>" for each toolbar of an active app.
std::vector<std::string> appToolbars(Host& host) {
  // A toolbar carries the module it came from, not its app, so the modules of the active apps are
  // collected first and toolbars are matched against them.
  std::set<HINSTANCE> running;
  for (const AppInfo& app : host.apps().apps())
    if (app.active && app.module) running.insert(app.module);
  std::vector<std::string> lines;
  for (const HostApplication::Toolbar& toolbar : host.application().toolbars()) {
    if (running.count(toolbar.module) == 0) continue;
    std::string buttons;
    // A toolbar whose resource does not load is still listed, with "(no buttons)", as is one that
    // holds nothing but separators.
    if (auto resource = yvplatform::loadToolbar(toolbar.module, toolbar.id))
      for (const yvplatform::ToolbarItem& item : resource->items)
        if (!item.separator()) {
          // A button whose id has no command name is shown by number: id 120 gives "(command
          // 120)".
          const String command = uZ::CommandResolver::nameOf(item.id);
          buttons += " " + (command.isEmpty() ? "(command " + std::to_string(item.id) + ")" : command.stringUTF8());
        }
    lines.push_back(toolbar.name + ":" + (buttons.empty() ? " (no buttons)" : buttons));
  }
  return lines;
}

// An empty path means that no workspace was given, and whatever the host has open stays as it is.
void openIfGiven(Host& host, const std::string& workspace) {
  if (workspace.empty()) return;
  requireReadableFile(workspace, "open the workspace");
  host.openWorkspace(workspace);
}

// The workspace opens first, since some apps register their tasks on it. Both lists are gathered
// in one call on the UI thread and printed after it.
void listTasks(Session& session, const std::string& workspace) {
  Host& host = session.host();
  openIfGiven(host, workspace);
  std::vector<std::string> tasks, toolbars;
  host.onUi([&] {
    tasks = appTasks(host);
    toolbars = appToolbars(host);
  });
  Terminal& out = session.terminal();
  if (tasks.empty()) out.print("No task is registered: no active app registered one.");
  for (const std::string& task : tasks) out.print("task " + task);
  for (const std::string& toolbar : toolbars) out.print("toolbar " + toolbar);
}

// The command of a full name, or of a task name that one app alone registered.
std::string resolveTask(Host& host, const std::string& wanted) {
  // Works on the permitted tasks only, so a task that the restriction manager refuses is reported
  // as not registered.
  std::vector<std::string> tasks;
  host.onUi([&] { tasks = appTasks(host); });
  std::vector<std::string> matches;
  for (const std::string& task : tasks) {
    // A full name wins at once, even when short names matched before it.
    if (task == wanted) return task;
    // Every listed task holds the separator, so at is a valid position. In "Greeter_Tasks:Greet"
    // it is 7, the separator without its closing zero is 7 long, and the text from 14 on is
    // "Greet".
    const std::size_t at = task.find(kTaskSeparator);
    if (task.substr(at + sizeof kTaskSeparator - 1) == wanted) matches.push_back(task);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) throw HostError("no task named " + wanted + " is registered (yvhost tasks lists them).");
  throw HostError("several apps have a task named " + wanted + ": give its full name, e.g. " + matches.front() + ".");
}

struct RunOptions {
  std::string task;
  std::string workspace;
};

// Routing the command does not tell whether the task finished. That is read from the log: the
// count of the task's record is taken before and after, and an unchanged count is an error.
void runTask(Session& session, const RunOptions& o) {
  Host& host = session.host();
  openIfGiven(host, o.workspace);
  const std::string task = resolveTask(host, o.task);
  // Has to match the usage record of a finished task word for word, or each run would look failed.
  const std::string record = "Executed app task " + task;
  const int before = host.log().usageCount(record);
  // Taken before the command runs, so that a status text left from earlier is not shown as this
  // task's.
  const std::uint64_t statusBefore = host.application().statusChanges();
  // As a click on the task's button: the main window routes its command id.
  host.onUi([&] {
    // No main window, a name without an id (0) and a command that the window does not handle all
    // end in the same error.
    CWnd* frame = uZ::getSafeMainWnd();
    const unsigned id = uZ::CommandResolver::idOf(String::fromUTF8(task));
    if (frame == nullptr || id == 0 || !frame->OnCommand(id, 0))
      throw HostError("the task " + task + " has no command to run.");
  });
  host.onUi([] {});  // what the task posted to the UI thread runs first
  if (host.log().usageCount(record) == before)
    throw HostError("the task " + task + " did not run to its end (yvhost log tells why).");
  session.terminal().print("Ran " + task + ".");
  if (host.application().statusChanges() != statusBefore)
    session.terminal().print("status: " + host.application().getStatusText().stringUTF8());
}

}  // namespace

// The path is shared with the stored action, which runs after this function has returned; an
// omitted WORKSPACE leaves it empty, and then nothing is opened.
void addTasksCommand(CLI::App& cli, Action& chosen) {
  auto workspace = std::make_shared<std::string>();
  CLI::App* sub = cli.add_subcommand("tasks", "Lists the tasks and toolbars that the active apps registered");
  sub->add_option("WORKSPACE", *workspace, "A workspace to open first, for apps that register on it (e.g. site.yvws)");
  sub->footer("Example:\n  yvhost tasks site.yvws");
  sub->callback([workspace, &chosen] { chosen = [workspace](Session& s) { listTasks(s, *workspace); }; });
}

// Parsing only stores the action; whether the task exists is known once the host is up and the
// workspace open, so a wrong name fails in runTask and not here.
void addRunCommand(CLI::App& cli, Action& chosen) {
  auto o = std::make_shared<RunOptions>();
  CLI::App* sub =
      cli.add_subcommand("run", "Runs an app's task, as its toolbar button does, and shows the status text");
  sub->add_option("TASK", o->task, "The task: its full name or, when one app alone has it, its name (e.g. Greet)")
      ->required();
  sub->add_option("-w,--workspace", o->workspace, "The workspace to open before (e.g. --workspace site.yvws)");
  sub->footer("Example:\n  yvhost run Greeter_Tasks:Greet --workspace site.yvws");
  sub->callback([o, &chosen] { chosen = [o](Session& s) { runTask(s, *o); }; });
}

}  // namespace yvhost
