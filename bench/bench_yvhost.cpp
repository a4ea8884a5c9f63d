// `yvhost import` of a generated PTX file, run as a user runs it (a process of its own that
// starts the host, imports, saves the workspace and its point file), against the library's
// own import call in the same run: importPtx alone, and importPtx followed by the save the
// program does too. Wall time (docs/performance.md).
//
//   bench_yvhost [--points=N] [benchmark flags]
//
// N is the number of cells of the scan (default 1,000,000; the recorded run used
// 20,000,000). The PTX file and what the runs write go to a private temporary folder that
// is removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "ptxgen.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/ptxreader.h"

extern char** environ;

namespace {

namespace uZ = uZv7m5p1i3199t0;

struct Fixture {
  std::string dir, ptx;
  explicit Fixture(std::uint64_t points) {
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvbench", &dir);
    ptx = dir + "/scan.ptx";
    ptxgen::Options o;
    o.rows = static_cast<std::uint32_t>(std::clamp<double>(std::sqrt(static_cast<double>(points)), 1, 4000));
    o.columns = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, points / o.rows));
    o.color = true;
    ptxgen::writePtx(ptx, o);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Fixture* g_fixture = nullptr;

// importPtx into a context of its own; with a workspace path, saved there too.
void importWithLibrary(const std::string& workspace) {
  uZ::Models* models = uZ::Models::instance();
  const int id = models->newContext(L"bench", true, false, 0);
  uZ::importPtx(*models->context(id), g_fixture->ptx);
  if (!workspace.empty()) uZ::ModelStorage(true).save(*models->context(id), YV_1_1::String::fromUTF8(workspace));
  models->rmContext(id);
}

void BM_LibraryImport(benchmark::State& state) {
  for (auto _ : state) importWithLibrary({});
}

void BM_LibraryImportAndSave(benchmark::State& state) {
  for (auto _ : state) importWithLibrary(g_fixture->dir + "/library.yvws");
}

void BM_YvhostImport(benchmark::State& state) {
  const std::string program = YV_YVHOST, home = g_fixture->dir + "/home", out = g_fixture->dir + "/yvhost.yvws";
  std::vector<std::string> args{program, "--home", home, "import", g_fixture->ptx, "-o", out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;  // its result line would mix with the report
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start yvhost");
      break;
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("yvhost import failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}

BENCHMARK(BM_LibraryImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryImportAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YvhostImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t points = 1'000'000;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--points=", 9) == 0)
      points = std::strtoull(argv[i] + 9, nullptr, 10);
    else
      rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  auto fixture = std::make_unique<Fixture>(points);
  g_fixture = fixture.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
