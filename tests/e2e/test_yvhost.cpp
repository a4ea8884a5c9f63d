// yvhost as a user runs it: each command a process of its own with a private home folder,
// and several in one process through `shell`. Checks what it prints, what it writes (the
// workspace files, the apps' files, rendered images read back by real decoders, the log)
// and its exit codes and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "imagecheck.h"
#include "ptxgen.h"
#include "tempfolder.h"
#include "workspacefiles.h"
#include "yvhostrun.h"

namespace {

namespace fs = std::filesystem;
using e2e::Outcome;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cells with a return that the generator puts in one scan of these options.
std::uint64_t expectedReturns(const ptxgen::Options& o) {
  std::uint64_t n = 0;
  for (std::uint32_t c = 0; c < o.columns; ++c)
    for (std::uint32_t r = 0; r < o.rows; ++r) n += ptxgen::cellAt(o, c, r).hit ? 1 : 0;
  return n;
}

// The number after "<label>: " in text (first match), or -1.
long long figure(const std::string& text, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(label + ": ([0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

using viewstest::Picture;
using viewstest::Rgb;

const Rgb kCyan{0, 255, 255}, kMagenta{255, 0, 255};

// The badge Sketcher puts into each of the host's views: its lower left corner 8 pixels
// from the view's, 24 pixels a side (window pixels count from the bottom, image rows from
// the top).
bool hasBadge(const Picture& p) { return viewstest::shareOf(p, 10, p.height - 30, 30, p.height - 10, kCyan) > 0.9; }

// Pixels that show something (a point or a drawable) on the black background.
int litPixels(const Picture& p) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += viewstest::near(p.at(x, y), {0, 0, 0}, 8) ? 0 : 1;
  return n;
}

Picture png(const std::string& path) {
  Picture p;
  EXPECT_TRUE(viewstest::decodePng(path, p)) << path;
  return p;
}

class Yvhost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    scan_.columns = 60;
    scan_.rows = 40;
    scan_.color = true;
    scan_.scans = 2;
  }

  std::string home() const { return dir_ / "home"; }

  // yvhost --home <home> <args>, in the test's folder.
  Outcome yvhost(std::vector<std::string> args, const std::string* input = nullptr) const {
    args.insert(args.begin(), {"--home", home()});
    return e2e::runProgram(e2e::yvhostPath(), args, dir_.path(), input);
  }
  Outcome shell(const std::string& script) const { return yvhost({"shell"}, &script); }

  // A workspace imported by yvhost from a generated PTX file with the test's scans.
  std::string importedWorkspace(const std::string& name = "site") const {
    const std::string ptx = dir_ / (name + ".ptx");
    std::string ws = dir_ / (name + ".yvws");
    EXPECT_TRUE(ptxgen::writePtx(ptx, scan_));
    const Outcome run = yvhost({"import", ptx, "-o", ws});
    EXPECT_EQ(run.code, 0) << run.err;
    return ws;
  }

  void install(const std::string& package) const {
    const Outcome run = yvhost({"--yes", "apps", "install", package});
    ASSERT_EQ(run.code, 0) << run.err;
  }

  yvtest::TempFolder dir_{"yve2e."};
  ptxgen::Options scan_;
};

TEST_F(Yvhost, ImportThenInfoInAnotherProcess) {
  const std::string ws = importedWorkspace();
  EXPECT_TRUE(fs::exists(yvtest::pointFileOf(ws)));
  const Outcome info = yvhost({"info", ws});
  ASSERT_EQ(info.code, 0) << info.err;
  const std::uint64_t returns = expectedReturns(scan_);
  EXPECT_EQ(figure(info.out, "scans"), 2);
  EXPECT_EQ(figure(info.out, "cells"), 2 * 60 * 40);
  EXPECT_EQ(figure(info.out, "points with a return"), static_cast<long long>(2 * returns));
  EXPECT_NE(info.out.find("scan 2: site.ptx 2\n  grid: 60 x 40\n  cells: 2400\n  points with a return: " +
                          std::to_string(returns)),
            std::string::npos)
      << info.out;
  // The generator's registration: 30 degrees about z, then (10, -4, 1.5); the second scan
  // 15 degrees further and one metre along x.
  EXPECT_NE(info.out.find("registration: 0.866025 0.5 0 0 / -0.5 0.866025 0 0 / 0 0 1 0 / 10 -4 1.5 1"),
            std::string::npos);
  EXPECT_NE(info.out.find("registration: 0.707107 0.707107 0 0 / -0.707107 0.707107 0 0 / 0 0 1 0 / 11 -4 1.5 1"),
            std::string::npos);
  EXPECT_TRUE(info.err.empty()) << info.err;
}

// Bad input: one sentence on standard error that names the file or app, the exit code, and
// nothing written.
TEST_F(Yvhost, BadInputIsOneSentenceNamingItAndLeavesNothing) {
  importedWorkspace("good");
  // A workspace whose point file is missing, and one whose point file belongs to another save.
  fs::remove(yvtest::pointFileOf(importedWorkspace("lost")));
  const std::string foreign = importedWorkspace("foreign");
  fs::copy_file(yvtest::pointFileOf(importedWorkspace("other")), yvtest::pointFileOf(foreign),
                fs::copy_options::overwrite_existing);
  std::ofstream(dir_ / "broken.ptx") << "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                        "1 2 3 0.5\n1 2 x 0.5\n";
  std::ofstream(dir_ / "broken.qpk") << "PK\x03\x04 not really a package";
  fs::create_directory(dir_ / "folder.ptx");
  fs::create_directory(dir_ / "folder.png");

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string names;  // what the sentence names
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"import", "missing.ptx", "-o", "out.yvws"}, kFailed, "missing.ptx", "no such file"},
      {{"import", "folder.ptx", "-o", "out.yvws"}, kFailed, "folder.ptx", "it is a folder"},
      {{"import", "broken.ptx", "-o", "out.yvws"}, kFailed, "broken.ptx", "line 12"},
      {{"info", "missing.yvws"}, kFailed, "missing.yvws", "no such file"},
      {{"info", "lost.yvws"}, kFailed, "lost.yvws", "point file"},
      {{"info", "foreign.yvws"}, kFailed, "foreign.yvws", "another save"},
      {{"run", "Count", "--workspace", "foreign.yvws"}, kFailed, "foreign.yvws", "another save"},
      {{"--yes", "apps", "install", "broken.qpk"}, kFailed, "broken.qpk", "cannot be read"},
      {{"--yes", "apps", "install", "missing.qpk"}, kFailed, "missing.qpk", "no such file"},
      {{"apps", "activate", "Nobody"}, kFailed, "Nobody", "is installed"},
      {{"apps", "remove", "Nobody"}, kFailed, "Nobody", "is installed"},
      {{"run", "Nothing"}, kFailed, "Nothing", "no task"},
      {{"apps", "pack", "folder.ptx", "-o", "p.qpk"}, kFailed, "folder.ptx", "AppManifest.xml"},
      {{"import", "good.ptx", "-o", "nowhere/out.yvws"}, kFailed, "nowhere/out.yvws", "no such folder"},
      {{"import", "good.ptx", "-o", "folder.ptx"}, kFailed, "folder.ptx", "it is a folder"},
      {{"import", "good.ptx", "-o", "./good.ptx"}, kFailed, "./good.ptx", "a scan to import"},
      {{"import", "good.ptx"}, kUsage, "output", "required"},
      {{"frobnicate"}, kUsage, "frobnicate", "no command"},
      {{"info", "good.yvws", "--bogus"}, kUsage, "--bogus", "--help"},
      {{"render", "missing.yvws", "-o", "out.png"}, kFailed, "missing.yvws", "no such file"},
      {{"render", "lost.yvws", "-o", "out.png"}, kFailed, "lost.yvws", "point file"},
      {{"render", "good.yvws", "-o", "nowhere/out.png"}, kFailed, "nowhere/out.png", "no such folder"},
      {{"render", "good.yvws", "-o", "folder.png"}, kFailed, "folder.png", "it is a folder"},
      {{"render", "good.yvws", "-o", "out.gif"}, kUsage, "out.gif", ".png, .jpg or .bmp"},
      {{"render", "good.yvws", "-o", "out.png", "--size", "0x10"}, kUsage, "0x10", "WIDTHxHEIGHT"},
      {{"render", "good.yvws", "-o", "out.png", "--size", "640"}, kUsage, "640", "WIDTHxHEIGHT"},
      {{"render", "good.yvws", "-o", "out.png", "--size", "99999x10"}, kUsage, "99999x10", "at most"},
      {{"render", "good.yvws", "-o", "out.png", "--camera", "sideways"}, kUsage, "sideways", "overview"},
      {{"render", "good.yvws", "-o", "out.png", "--camera", "1,2,3:1,2,3"}, kUsage, "--camera", "same point"},
      {{"dialog", "apps", "-o", "out.jpg"}, kUsage, "out.jpg", ".png"},
      {{"dialog", "menus", "-o", "out.png"}, kUsage, "menus", "apps"},
      {{"dialog", "apps", "-o", "nowhere/out.png"}, kFailed, "nowhere/out.png", "no such folder"},
  };
  // What a failed command may leave: nothing beside the fixtures but the host's home.
  std::set<std::string> expected{"home"};
  for (const auto& entry : fs::directory_iterator(dir_.path())) expected.insert(entry.path().filename().string());
  for (const Case& c : cases) {
    const Outcome run = yvhost(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(run.code, c.code) << line << run.err << run.out;
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u) << line << run.err;
    const std::string& sentence = lines.front();
    EXPECT_EQ(sentence.rfind("yvhost: ", 0), 0u) << sentence;
    EXPECT_NE(sentence.find(c.names), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(c.says), std::string::npos) << sentence;
    EXPECT_TRUE(run.out.empty()) << line << run.out;
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, expected);
}

// An app installed in one process is active in the next, registers its task and toolbar
// there and reports in the status text; the log holds what the system wrote.
TEST_F(Yvhost, InstalledAppRunsItsTaskInTheNextProcess) {
  const std::string ws = importedWorkspace();
  install(YV_SCANSTATS);
  const Outcome list = yvhost({"apps", "list"});
  EXPECT_NE(list.out.find("ScanStats  1.0.0.0  active"), std::string::npos) << list.out;

  const Outcome tasks = yvhost({"tasks", ws});
  EXPECT_NE(tasks.out.find("task ScanStats_Tasks:Count\n"), std::string::npos) << tasks.out;
  EXPECT_NE(tasks.out.find("toolbar ScanStats: ScanStats_Tasks:Count\n"), std::string::npos) << tasks.out;

  const Outcome run = yvhost({"run", "Count", "--workspace", ws});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string returns = std::to_string(2 * expectedReturns(scan_));
  EXPECT_EQ(run.out, "Ran ScanStats_Tasks:Count.\nstatus: ScanStats: 2 scans, 4800 cells, " + returns +
                         " points with a return\n");
  EXPECT_EQ(yvhost({"run", "Count"}).out, "Ran ScanStats_Tasks:Count.\nstatus: ScanStats: no workspace is open\n");

  ASSERT_EQ(yvhost({"apps", "deactivate", "ScanStats"}).code, 0);
  EXPECT_NE(yvhost({"apps", "list"}).out.find("ScanStats  1.0.0.0  inactive"), std::string::npos);
  EXPECT_EQ(yvhost({"run", "Count"}).code, kFailed);
  EXPECT_EQ(yvhost({"tasks"}).out, "No task is registered: no active app registered one.\n");

  const Outcome log = yvhost({"log", "-n", "1000"});
  EXPECT_EQ(log.out.rfind("log: " + home() + "/yvhost.log\n", 0), 0u) << log.out;
  EXPECT_NE(log.out.find(" usage Activated app ScanStats in version 1.0.0.0 (action=activate"), std::string::npos);
  EXPECT_NE(log.out.find(" usage Executed app task ScanStats_Tasks:Count (action=task"), std::string::npos);
  // The workspace events reach the app on a thread of their own.
  EXPECT_NE(log.out.find(" info yvapphostimpl:"), std::string::npos);
  EXPECT_NE(log.out.find("Spawning Functor "), std::string::npos);
}

TEST_F(Yvhost, ConfirmationsAreDeclinedWithoutATerminalUnlessYes) {
  const Outcome declined = yvhost({"apps", "install", YV_SCANSTATS});
  EXPECT_EQ(declined.code, kFailed);
  ASSERT_EQ(declined.errLines().size(), 1u) << declined.err;
  EXPECT_NE(declined.err.find("installing ScanStats 1.0.0.0 needs a confirmation"), std::string::npos);
  EXPECT_NE(declined.err.find("--yes"), std::string::npos);
  EXPECT_EQ(yvhost({"apps", "list"}).out, "No app is installed.\n");

  install(YV_SCANSTATS);
  EXPECT_TRUE(fs::exists(home() + "/Apps/ScanStats/libScanStats.so"));
  EXPECT_EQ(yvhost({"apps", "remove", "ScanStats"}).code, kFailed);
  EXPECT_TRUE(fs::exists(home() + "/Apps/ScanStats"));
  const Outcome removed = yvhost({"apps", "remove", "ScanStats", "--yes"});
  EXPECT_EQ(removed.code, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed ScanStats.\n");
  EXPECT_NE(removed.err.find("\"ScanStats\" successfully removed!"), std::string::npos);  // the message box
  EXPECT_FALSE(fs::exists(home() + "/Apps/ScanStats"));
}

// Lines of a shell share one host: an app activated on one line runs on the next. A failing
// line ends the script with its exit code.
TEST_F(Yvhost, ShellRunsItsLinesInOneHost) {
  const std::string ws = importedWorkspace();
  install(YV_POINTSUMMARY);
  ASSERT_EQ(yvhost({"apps", "deactivate", "PointSummary"}).code, 0);
  const Outcome run =
      shell("# one host for all lines\n\napps activate PointSummary\nrun Write --workspace '" + ws + "'\napps list\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("Activated PointSummary.\nRan PointSummary_Tasks:Write.\nstatus: PointSummary: wrote " + ws +
                         ".summary.txt\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("PointSummary  1.0.0.0  active"), std::string::npos);

  const Outcome stopped = shell("apps list\napps activate\napps deactivate PointSummary\n");
  EXPECT_EQ(stopped.code, kUsage);
  ASSERT_EQ(stopped.errLines().size(), 1u) << stopped.err;
  EXPECT_EQ(stopped.errLines().front().rfind("yvhost: standard input:2: ", 0), 0u) << stopped.err;
  EXPECT_NE(yvhost({"apps", "list"}).out.find("PointSummary  1.0.0.0  active"), std::string::npos)
      << "the line after the failing one did not run";

  std::ofstream(dir_ / "steps.txt") << "apps deactivate PointSummary\nrun Write\n";
  const Outcome script = yvhost({"shell", dir_ / "steps.txt"});
  EXPECT_EQ(script.code, kFailed);
  EXPECT_EQ(script.errLines().front().rfind("yvhost: " + (dir_ / "steps.txt") + ":2: no task named Write", 0), 0u)
      << script.err;
}

// The summary app reads the same points through the scan, point-cloud and block-selection
// iterators.
TEST_F(Yvhost, PointSummaryAgreesAcrossIterators) {
  const std::string ws = importedWorkspace();
  install(YV_POINTSUMMARY);
  ASSERT_EQ(yvhost({"run", "PointSummary_Tasks:Write", "-w", ws}).code, 0);
  const std::string summary = readFile(ws + ".summary.txt");
  const std::string all = std::to_string(2 * expectedReturns(scan_)) + " points";
  for (const char* line : {"all scans (scan iterators): ", "point cloud (point-cloud iterator): ",
                           "box selection (block-selection iterator): "})
    EXPECT_NE(summary.find(line + all), std::string::npos) << line << "\n" << summary;
  EXPECT_NE(summary.find("current selection: none\n"), std::string::npos) << summary;
}

TEST_F(Yvhost, PackedFolderInstallsAndPackingRefusesAnExistingTarget) {
  const std::string package = dir_ / "Summary.qpk";
  const Outcome packed = yvhost({"apps", "pack", YV_POINTSUMMARY_FOLDER, "-o", package});
  ASSERT_EQ(packed.code, 0) << packed.err;
  EXPECT_EQ(packed.out, "Packed PointSummary into " + package + ".\n");
  const Outcome again = yvhost({"apps", "pack", YV_POINTSUMMARY_FOLDER, "-o", package});
  EXPECT_EQ(again.code, kFailed);
  EXPECT_NE(again.err.find("exists already"), std::string::npos);
  // A relative path is the caller's: the installer runs in another folder.
  install("Summary.qpk");
  EXPECT_NE(yvhost({"apps", "list"}).out.find("PointSummary  1.0.0.0  active"), std::string::npos);
}

// The installation file as the last process wrote it, then damaged: each damage is refused
// and the file is left as it is.
TEST_F(Yvhost, DamagedInstallationFileIsRefused) {
  install(YV_SCANSTATS);
  const std::string file = home() + "/installation";
  const std::string text = readFile(file);
  ASSERT_NE(text.find("active ScanStats\n"), std::string::npos) << text;
  const std::size_t checksum = text.find("crc32 ");
  ASSERT_NE(checksum, std::string::npos) << text;
  std::string renamed = text;
  renamed.replace(renamed.find("ScanStats"), 9, "ScanStatz");
  const std::vector<std::string> damaged = {
      renamed, text.substr(0, checksum),    text.substr(0, text.size() - 3), text + "active Other\n",
      "",      "not an installation file\n"};
  for (const std::string& bad : damaged) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    const Outcome run = yvhost({"apps", "list"});
    EXPECT_EQ(run.code, kFailed) << bad;
    EXPECT_EQ(run.err,
              "yvhost: the installation file " + file + " is damaged; remove it to start without active apps.\n")
        << bad;
    EXPECT_EQ(readFile(file), bad);
  }
  fs::remove(file);
  EXPECT_NE(yvhost({"apps", "list"}).out.find("ScanStats  1.0.0.0  inactive"), std::string::npos);
}

// A home folder whose entries cannot change (chattr +i, where the file system and the user
// allow it): the changed set of active apps cannot be kept, which one sentence says.
TEST_F(Yvhost, UnwritableInstallationFileIsOneSentence) {
  install(YV_SCANSTATS);
  if (e2e::runProgram("/usr/bin/chattr", {"+i", home()}, dir_.path()).code != 0)
    GTEST_SKIP() << "no immutable folders here";
  const Outcome run = yvhost({"apps", "deactivate", "ScanStats"});
  e2e::runProgram("/usr/bin/chattr", {"-i", home()}, dir_.path());
  EXPECT_EQ(run.code, kFailed);
  ASSERT_EQ(run.errLines().size(), 1u) << run.err;
  EXPECT_EQ(run.err, "yvhost: cannot write the installation file " + home() + "/installation.\n");
}

// On a terminal (script(1) gives the program one) a long import shows its progress line,
// which is gone before the result line; with standard error in a file, the same import
// writes nothing there. The scan is read for well over the tenth of a second after which
// the line first shows, on a fast idle machine too (about 100 MB of text).
TEST_F(Yvhost, ProgressLineOnATerminalOnly) {
  ptxgen::Options big;
  big.columns = 2000;
  big.rows = 1500;
  ASSERT_TRUE(ptxgen::writePtx(dir_ / "big.ptx", big));
  const std::string typescript = dir_ / "typescript";
  const std::string command = e2e::yvhostPath() + " --home " + home() + " import big.ptx -o big.yvws";
  const Outcome run = e2e::runProgram("/usr/bin/script", {"-q", "-e", "-c", command, typescript}, dir_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string shown = readFile(typescript);
  const std::size_t line = shown.find("\rReading big.ptx ");
  ASSERT_NE(line, std::string::npos) << shown;
  EXPECT_NE(shown.find("% ", line), std::string::npos);
  EXPECT_NE(shown.find("\r\x1b[KImported 1 scan (3000000 cells) into big.yvws."), std::string::npos) << shown;

  const Outcome quiet = yvhost({"import", "big.ptx", "-o", "quiet.yvws"});
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

// The workspace in the host's view: the scan alone without apps; with Sketcher active its
// badge at its pixels and its mark on the scanner the camera looks at, in every format.
TEST_F(Yvhost, RenderShowsTheScanAndTheActiveAppsDrawing) {
  const std::string ws = importedWorkspace();
  const Outcome alone = yvhost({"render", ws, "-o", "alone.png", "--size", "320x200"});
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(alone.out, "Rendered " + ws + " (320 x 200, camera overview) into alone.png.\n");
  const Picture scan = png(dir_ / "alone.png");
  EXPECT_EQ(scan.width, 320);
  EXPECT_EQ(scan.height, 200);
  EXPECT_GT(litPixels(scan), 500) << "the scan's points";
  EXPECT_FALSE(hasBadge(scan));

  install(YV_SKETCHER);
  // From 16 m in front of the first scanner (10, -4, 1.5), towards it.
  const std::string camera = "10,-20,1.5:10,-4,1.5";
  for (const char* name : {"drawn.png", "drawn.jpg", "drawn.bmp"}) {
    const Outcome run = yvhost({"render", ws, "-o", name, "--size", "320x200", "--camera", camera});
    ASSERT_EQ(run.code, 0) << name << run.err;
  }
  const Picture drawn = png(dir_ / "drawn.png");
  EXPECT_TRUE(hasBadge(drawn));
  EXPECT_TRUE(viewstest::colourNear(drawn, 160, 100, kMagenta, 3)) << "the scanner's mark in the middle";
  Picture jpeg;
  ASSERT_TRUE(viewstest::decodeJpeg(dir_ / "drawn.jpg", jpeg));
  EXPECT_EQ(jpeg.width, 320);
  EXPECT_EQ(jpeg.height, 200);
  EXPECT_TRUE(viewstest::colourNear(jpeg, 20, 180, kCyan, 0, 40));
  int width = 0, height = 0;
  std::vector<Rgb> colours;
  ASSERT_TRUE(viewstest::decodeWithPython(dir_ / "drawn.bmp", {{20, 180}}, width, height, colours));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  EXPECT_TRUE(viewstest::near(colours[0], kCyan, 0));
}

TEST_F(Yvhost, DialogAppsIsDrawnIntoAPng) {
  install(YV_SKETCHER);
  const Outcome run = yvhost({"dialog", "apps", "-o", "apps.png"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Drew the Apps dialog into apps.png.\n");
  const Picture dialog = png(dir_ / "apps.png");
  // 538 x 269 dialog units of 7 x 13 pixels (DejaVu Sans at 11 pixels).
  EXPECT_EQ(dialog.width, 942);
  EXPECT_EQ(dialog.height, 437);
}

// An app activated on one line of a shell draws in the view rendered on the next, and is
// gone from it once deactivated.
TEST_F(Yvhost, ShellAppActivatedOnOneLineDrawsInTheRenderOnTheNext) {
  const std::string ws = importedWorkspace();
  install(YV_SKETCHER);
  ASSERT_EQ(yvhost({"apps", "deactivate", "Sketcher"}).code, 0);
  const std::string render = "render '" + ws + "' --size 160x120 -o ";
  const Outcome run = shell(render + "before.png\napps activate Sketcher\n" + render +
                            "during.png\napps deactivate Sketcher\n" + render + "after.png\n");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(hasBadge(png(dir_ / "before.png")));
  EXPECT_TRUE(hasBadge(png(dir_ / "during.png")));
  EXPECT_FALSE(hasBadge(png(dir_ / "after.png")));
}

TEST_F(Yvhost, HelpListsEveryCommandAndOptionWithAnExample) {
  const Outcome help = yvhost({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* command :
       {"import", "info", "apps", "tasks", "run", "render", "dialog", "log", "shell", "--home", "--yes", "--version"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  const Outcome import = yvhost({"import", "--help"});
  EXPECT_EQ(import.code, 0);
  EXPECT_NE(import.out.find("-o,--output"), std::string::npos) << import.out;
  EXPECT_NE(import.out.find("Example:\n  yvhost import"), std::string::npos) << import.out;
  EXPECT_NE(yvhost({"apps", "pack", "--help"}).out.find("(e.g. -o Greeter.qpk)"), std::string::npos);
  const Outcome render = yvhost({"render", "--help"});
  for (const char* option : {"--size", "--camera", "overview", "top", "scanner", "Examples:\n  yvhost render"})
    EXPECT_NE(render.out.find(option), std::string::npos) << option;
  EXPECT_EQ(yvhost({"--version"}).code, 0);
  EXPECT_FALSE(fs::exists(home())) << "--help starts no host";
}

}  // namespace
