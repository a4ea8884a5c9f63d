// import SCAN.ptx... -o WORKSPACE and info WORKSPACE. Both work on a model context of their
// own: no app takes part, so neither starts the host.
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commandline.h"
#include "files.h"
#include "hosterror.h"
#include "names.h"
#include "scans.h"
#include "terminal.h"
#include "uzlib/allocmain.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/pointset.h"
#include "uzlib/progressbar.h"
#include "uzlib/ptxreader.h"

namespace yvhost {
namespace {

// A model context of the command's own, removed with it.
struct ScratchContext : uZ::OwnContext {
  // Throws when no context came about, so the commands below use it without a check.
  ScratchContext() : OwnContext(String(L"yvhost")) {
    if (!get()) throw HostError("cannot make a model context.");
  }
};

// The 16 elements in index order, blanks between them and " / " after each fourth: an identity
// matrix reads "1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 0 1".
std::string matrixText(const Mat4d<double>& m) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    char number[32];
    // Six significant digits take 13 characters at most, as in -1.23457e+308, so the buffer is
    // ample.
    std::snprintf(number, sizeof number, "%.6g", m[i]);
    text += (i == 0 ? "" : i % 4 == 0 ? " / " : " ") + std::string(number);
  }
  return text;
}

std::string count(std::uint64_t n) { return std::to_string(n); }
// Adds an s for any number but one: "1 scan", "0 scans", "3 cells".
std::string count(std::uint64_t n, const char* thing) { return count(n) + " " + thing + (n == 1 ? "" : "s"); }

// Fills the given context from the file and turns a failed load into a HostError with the
// storage's own reason.
void load(const SmartPtr<uZ::ModelContext>& context, const std::string& path) {
  uZ::ModelStorage storage(true, context);
  uZ::ProgressBar progress(String(L"Opening ") + String::fromUTF8(path), 0);
  if (!storage.load(String::fromUTF8(path), false, false, -1))
    throw HostError("cannot read the workspace " + path + ": " + storage.lastError() + ".");
}

struct ImportOptions {
  std::vector<std::string> scans;
  std::string output;
};

// The workspace to write, checked before the scans are read: its folder is there, and it
// replaces none of the scans.
void requireWorkspaceTarget(const ImportOptions& o) {
  // Comes before the comparison, so a target that cannot be written is reported as such first.
  requireWritableFile(o.output, "write the workspace");
  for (const std::string& scan : o.scans) {
    std::error_code ec;
    // Compares the files themselves and not their names, so "./a.ptx" or a symbolic link to a scan
    // is caught too. A target that does not exist yet sets ec and gives false, which is the normal
    // case.
    if (std::filesystem::equivalent(scan, o.output, ec))
      throw HostError("cannot write the workspace " + o.output + ": it is " + scan + ", a scan to import.");
  }
}

// All scans and the target are checked before the first is read, so a wrong last name costs no
// long import. The workspace is saved only after every scan is in; a failed import ends the
// command with nothing written.
void runImport(Session& session, const ImportOptions& o) {
  for (const std::string& scan : o.scans) requireReadableFile(scan, "import");
  requireWorkspaceTarget(o);
  ScratchContext context;
  // Import order is the order on the command line, and a scan given twice is imported twice.
  for (const std::string& scan : o.scans) {
    std::string message;
    if (uZ::importPtx(*context, scan, &message) != uZ::IoOk) throw HostError("cannot import " + message + ".");
  }
  uZ::ModelStorage storage(true);
  uZ::ProgressBar progress(String(L"Writing ") + String::fromUTF8(o.output), 0);
  if (storage.save(*context, String::fromUTF8(o.output)) != uZ::IoOk)
    throw HostError("cannot write the workspace " + o.output + ": " + storage.lastError() + ".");
  // Counts what the context holds after the import, not the files named; a scan without a point
  // set adds no cells.
  std::uint64_t cells = 0;
  const auto scans = scansOf(context.get());
  for (const auto& scan : scans)
    if (SmartPtr<uZ::PointSet> set = scan->getPointSet()) cells += set->getNumPoints();
  session.terminal().print("Imported " + count(scans.size(), "scan") + " (" + count(cells, "cell") + ") into " +
                           o.output + ".");
}

// Loads into a scratch context, gathers the facts of each scan and prints only at the end, so a
// load that fails leaves no half listing.
void runInfo(Session& session, const std::string& path) {
  requireReadableFile(path, "read the workspace");
  ScratchContext context;
  load(context.get(), path);
  const auto scans = scansOf(context.get());
  // The lines of the scans wait here because the totals, known only after the last scan, are
  // printed above them.
  std::vector<std::string> lines;
  // Sums up cells, returns and box over the scans; its columns and rows stay unused, as grids do
  // not add up.
  ScanFacts all;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const ScanFacts f = factsOf(*scans[i]);
    all.cells += f.cells;
    all.returns += f.returns;
    all.box.add(f.box);
    SmartPtr<uZ::PointSet> set = scans[i]->getPointSet();
    lines.push_back("scan " + count(i + 1) + ": " + scans[i]->getName().stringUTF8());
    lines.push_back("  grid: " + count(f.columns) + " x " + count(f.rows));
    lines.push_back("  cells: " + count(f.cells));
    lines.push_back("  points with a return: " + count(f.returns));
    lines.push_back("  bounding box: " + f.box.text());
    // A scan without a point set has no transformation, so a default matrix is shown for it.
    lines.push_back("  registration: " + matrixText(set ? set->getTransformation() : Mat4d<double>()));
  }
  Terminal& out = session.terminal();
  out.print("workspace: " + path);
  out.print("scans: " + count(scans.size()));
  out.print("cells: " + count(all.cells));
  out.print("points with a return: " + count(all.returns));
  out.print("bounding box: " + all.box.text());
  for (const std::string& line : lines) out.print(line);
}

}  // namespace

// The scans and the output are required, so runImport has at least one scan to work on.
void addImportCommand(CLI::App& cli, Action& chosen) {
  auto o = std::make_shared<ImportOptions>();
  CLI::App* sub = cli.add_subcommand("import", "Imports PTX scans into a new workspace file and its point file");
  sub->add_option("SCAN", o->scans, "PTX files, imported in order (e.g. room.ptx hall.ptx)")->required();
  sub->add_option("-o,--output", o->output, "The workspace file to write, beside its point file (e.g. -o site.yvws)")
      ->required();
  sub->footer("Example:\n  yvhost import room.ptx hall.ptx -o site.yvws");
  sub->callback([o, &chosen] { chosen = [o](Session& s) { runImport(s, *o); }; });
}

// Parsing only keeps the path; the file is first looked at when the stored action runs.
void addInfoCommand(CLI::App& cli, Action& chosen) {
  auto path = std::make_shared<std::string>();
  CLI::App* sub = cli.add_subcommand(
      "info", "Shows a workspace's scans: grid sizes, cells and points with a return, bounding box, registration");
  sub->add_option("WORKSPACE", *path, "The workspace file (e.g. site.yvws)")->required();
  sub->footer("Example:\n  yvhost info site.yvws");
  sub->callback([path, &chosen] { chosen = [path](Session& s) { runInfo(s, *path); }; });
}

}  // namespace yvhost
