// dialog apps -o IMAGE: the "Apps" dialog as the host opens it, drawn into a PNG file. It
// runs as a modal dialog on the UI thread; the terminal's user responder draws it and ends
// it, as a user who looks and closes it.
#include <CLI/CLI.hpp>
#include <memory>

#include "commandline.h"
#include "files.h"
#include "host.h"
#include "hosterror.h"
#include "terminal.h"

namespace yvhost {
namespace {

struct DialogOptions {
  std::string name;
  std::string output;
};

void runDialog(Session& session, const DialogOptions& o) {
  requireWritableFile(o.output, "write the image");
  Host& host = session.host();
  std::string problem;
  host.onUi([&] { problem = host.apps().renderAppsDialog(absolutePath(o.output)); });
  if (!problem.empty()) throw HostError("cannot draw the Apps dialog into " + o.output + ": " + problem + ".");
  session.terminal().print("Drew the Apps dialog into " + o.output + ".");
}

}  // namespace

void addDialogCommand(CLI::App& cli, Action& chosen) {
  auto o = std::make_shared<DialogOptions>();
  CLI::App* sub = cli.add_subcommand("dialog", "Draws one of the host's dialogs, as it opens, into a PNG file");
  sub->add_option("DIALOG", o->name, "The dialog: apps, the \"Apps\" dialog (e.g. apps)")
      ->required()
      ->check(CLI::IsMember({"apps"}));
  sub->add_option("-o,--output", o->output, "The PNG file to write (e.g. -o apps.png)")
      ->required()
      ->check(CLI::Validator(
          [](const std::string& path) -> std::string {
            return imageFormatOf(path) == "png" ? std::string() : path + " does not end in .png";
          },
          "PNG"));
  sub->footer("Example:\n  yvhost dialog apps -o apps.png");
  sub->callback([o, &chosen] { chosen = [o](Session& s) { runDialog(s, *o); }; });
}

}  // namespace yvhost
