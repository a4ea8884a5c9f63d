// apps list | install | activate | deactivate | remove | pack: the app manager's
// operations, on the UI thread as the host calls them.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "apps/appstatus.h"
#include "commandline.h"
#include "files.h"
#include "host.h"
#include "hosterror.h"
#include "names.h"
#include "platform/file.h"
#include "terminal.h"

namespace yvhost {
namespace {

// What a status code of the app manager means, as the end of a sentence.
std::string reason(int status) {
  // The texts carry no full stop and no capital because callers put them after a colon and close
  // the sentence themselves.
  switch (status) {
    case uZ::kAppNoPackage: return "it is neither an app folder nor a package file";
    case uZ::kAppIncompatible: return "the app needs a newer app API";
    case uZ::kAppManifestMissing: return "it has no AppManifest.xml";
    case uZ::kAppManifestUnreadable: return "its AppManifest.xml cannot be read";
    case uZ::kAppDllMissing: return "the app library its manifest names is missing";
    case uZ::kAppDllNotLoadable: return "the app library cannot be loaded or its start-up failed";
    case uZ::kAppAlreadyInstalled: return "the app is installed already";
    case uZ::kAppFolderInaccessible: return "the Apps folder is inaccessible or the installer failed";
    default: {
      // An unlisted status is shown in hexadecimal, so 42 reads "the app manager answered 0x2a".
      // The fixed text takes 27 characters and a 32-bit value at most 8 more, which fits the
      // buffer with its terminator.
      char text[48];
      std::snprintf(text, sizeof text, "the app manager answered 0x%x", static_cast<unsigned>(status));
      return text;
    }
  }
}

// Runs work on the UI thread and hands its result back to the calling thread. The lambda writes to
// a local by reference, so this depends on Host::onUi returning only after the work has run.
template <class Work>
auto onUi(Host& host, Work work) {
  // The type is taken from work without calling it. It has to be default-constructible, so work
  // that returns void cannot be passed.
  decltype(work()) result{};
  host.onUi([&] { result = work(); });
  return result;
}

// The list is a copy made on the UI thread, so commands can read it afterwards without going back
// there; it does not follow later changes.
std::vector<AppInfo> installedApps(Host& host) {
  return onUi(host, [&] { return host.apps().apps(); });
}

// Also serves as a precondition check: several commands ignore the result and rely on the
// exception for an unknown name. The comparison is exact, so "greeter" does not find "Greeter".
AppInfo installedApp(Host& host, const std::string& name) {
  for (AppInfo& app : installedApps(host))
    if (app.name == name) return app;
  throw HostError("no app named " + name + " is installed (yvhost apps list shows them).");
}

// Fills up with blanks but never cuts: "ab" at width 4 becomes "ab  ", while a text longer than
// the width stays whole.
std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

void list(Session& session) {
  const std::vector<AppInfo> apps = installedApps(session.host());
  if (apps.empty()) {
    session.terminal().print("No app is installed.");
    return;
  }
  // The starting widths are the lengths of the headings NAME and VERSION, so columns are never
  // narrower than their titles. With "Greeter" as the longest name, the first column grows to 7.
  std::size_t name = 4, version = 7;
  for (const AppInfo& app : apps) {
    name = std::max(name, app.name.size());
    version = std::max(version, app.version.size());
  }
  // STATE is followed by five blanks, ten characters in all, to match the rows below: the state
  // padded to 8, the length of "inactive", plus two blanks between columns.
  session.terminal().print(padded("NAME", name) + "  " + padded("VERSION", version) + "  STATE     DESCRIPTION");
  for (const AppInfo& app : apps)
    session.terminal().print(padded(app.name, name) + "  " + padded(app.version, version) + "  " +
                             padded(app.active ? "active" : "inactive", 8) + "  " + app.description);
}

void install(Session& session, const std::string& given) {
  // Tested before session.host(), so a mistyped path is refused without starting the host.
  if (!yvplatform::pathExists(given)) throw HostError("cannot install " + given + ": no such file or folder.");
  const std::string source = absolutePath(given);
  Host& host = session.host();
  std::string name;
  // The status is ignored on purpose: this call just fetches the app's name for the lookup below.
  // A source that cannot be read is refused again by install(), which reports it on the terminal.
  onUi(host, [&] { return host.apps().read(source, &name); });
  const int status = onUi(host, [&] { return host.apps().install(source); });
  if (status != 0) throw HostError("");  // the app manager said why, or the user declined
  // The list is read anew because folder and state exist only after installing. Status 0 does not
  // settle whether the app runs, so the message follows the active flag.
  const AppInfo app = installedApp(host, name);
  session.terminal().print("Installed " + app.name + " " + app.version + " into " + app.folder +
                           (app.active ? " and activated it." : "; it did not start (see yvhost log)."));
}

void activate(Session& session, const std::string& name) {
  Host& host = session.host();
  // Called for its exception: an unknown name gets a message that points to the list before the
  // app manager is asked.
  installedApp(host, name);
  // The empty text keeps runChosen from printing a second message, since the app manager's form
  // with user interaction reports on the terminal itself.
  if (onUi(host, [&] { return host.apps().activate(name); }) != 0) throw HostError("");
  session.terminal().print("Activated " + name + ".");
}

void deactivate(Session& session, const std::string& name) {
  Host& host = session.host();
  installedApp(host, name);
  // Unlike activating and removing, deactivating reports nothing on the terminal, so the status is
  // put into words here.
  if (const int status = onUi(host, [&] { return host.apps().deactivate(name); }); status != 0)
    throw HostError("cannot deactivate " + name + ": " + reason(status) + ".");
  session.terminal().print("Deactivated " + name + ".");
}

void remove(Session& session, const std::string& name) {
  Host& host = session.host();
  // Comes before the removal, so a misspelt name is refused before the user is asked to confirm
  // anything.
  installedApp(host, name);
  if (onUi(host, [&] { return host.apps().remove(name); }) != 0) throw HostError("");
  session.terminal().print("Removed " + name + ".");
}

void pack(Session& session, const std::string& folder, const std::string& package) {
  // Both path checks come before the host is started, and an existing target is refused so that
  // packing does not overwrite a file.
  requireFolder(folder, "pack");
  if (yvplatform::pathExists(package)) throw HostError("cannot pack into " + package + ": it exists already.");
  Host& host = session.host();
  std::string name;
  // Makes sure that the folder reads as an app before anything is written, and fetches the name
  // for the closing message. Here the status is reported, because reading prints nothing by
  // itself.
  if (const int status = onUi(host, [&] { return host.apps().read(absolutePath(folder), &name); }); status != 0)
    throw HostError("cannot pack " + folder + ": " + reason(status) + ".");
  if (onUi(host, [&] { return host.apps().pack(absolutePath(folder), absolutePath(package)); }) != 0)
    throw HostError("cannot pack " + folder + " into " + package + ".");
  session.terminal().print("Packed " + name + " into " + package + ".");
}

// A sub-command of `apps` over one app name.
void addNameCommand(CLI::App& apps, Action& chosen, const char* verb, const char* help, const char* example,
                    void (*run)(Session&, const std::string&)) {
  // Shared ownership is needed because CLI11 fills the string while parsing, after this function
  // has returned, and the action reads it later still. A plain local would be gone by then.
  auto name = std::make_shared<std::string>();
  CLI::App* sub = apps.add_subcommand(verb, help);
  sub->add_option("NAME", *name, "The app's name, as yvhost apps list shows it (e.g. Greeter)")->required();
  sub->footer(std::string("Example:\n  ") + example);
  // The callback runs during parsing and merely stores the action, which runs after the whole line
  // has been accepted. The action holds its own reference to the name, so it does not depend on
  // the parser staying alive.
  sub->callback([name, run, &chosen] { chosen = [name, run](Session& s) { run(s, *name); }; });
}

}  // namespace

void addAppsCommand(CLI::App& cli, Action& chosen) {
  CLI::App* apps = cli.add_subcommand("apps", "Lists, installs, activates, deactivates, removes and packs apps");
  // "yvhost apps" without a verb is thus a usage error with exit code 2, and no action is run.
  apps->require_subcommand(1);
  apps->footer("Example:\n  yvhost apps install Greeter.qpk --yes");

  CLI::App* listing = apps->add_subcommand("list", "Lists the installed apps: name, version, state, description");
  listing->footer("Example:\n  yvhost apps list");
  // list takes a Session and nothing else, so it fits Action as it is; the other commands need a
  // lambda that carries their arguments.
  listing->callback([&chosen] { chosen = list; });

  auto source = std::make_shared<std::string>();
  CLI::App* installing = apps->add_subcommand(
      "install", "Installs an app from a package file or an app folder and activates it (asks first; --yes confirms)");
  installing->add_option("SOURCE", *source, "A .qpk package file or an app folder (e.g. Greeter.qpk)")->required();
  installing->footer("Example:\n  yvhost --yes apps install Greeter.qpk");
  installing->callback([source, &chosen] { chosen = [source](Session& s) { install(s, *source); }; });

  addNameCommand(*apps, chosen, "activate", "Activates an installed app: loads it and starts it",
                 "yvhost apps activate Greeter", activate);
  addNameCommand(*apps, chosen, "deactivate", "Deactivates an app: stops it and unloads it",
                 "yvhost apps deactivate Greeter", deactivate);
  addNameCommand(*apps, chosen, "remove", "Removes an installed app and its folder (asks first; --yes confirms)",
                 "yvhost --yes apps remove Greeter", remove);

  // Two separate holders, filled while parsing like the name in addNameCommand and captured by
  // value in both lambdas so that they last until pack() runs.
  auto folder = std::make_shared<std::string>();
  auto package = std::make_shared<std::string>();
  CLI::App* packing = apps->add_subcommand("pack", "Packs an app folder into a new .qpk package file");
  // With both marked as required, a line that lacks one is refused while parsing and pack() is not
  // reached.
  packing
      ->add_option("FOLDER", *folder, "The app folder: AppManifest.xml, the app library, its files (e.g. Greeter.app)")
      ->required();
  packing->add_option("-o,--output", *package, "The package file to write; it must not exist (e.g. -o Greeter.qpk)")
      ->required();
  packing->footer("Example:\n  yvhost apps pack Greeter.app -o Greeter.qpk");
  packing->callback(
      [folder, package, &chosen] { chosen = [folder, package](Session& s) { pack(s, *folder, *package); }; });
}

}  // namespace yvhost
