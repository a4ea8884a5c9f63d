// AppPackage::pack of a generated 50 MB app folder (text, point records, incompressible
// data, already-compressed files, many small files, nested folders) against Info-ZIP
// `zip -r -8` of the same folder in the same run. The ratio pack / zip is the figure of
// docs/performance.md ("Packages").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/apppackage.h"
#include "benchdata.h"
#include "benchpeers.h"
#include "platform/file.h"
#include "yvbase/filesystem.h"

namespace {

using benchdata::Bytes;

using benchdata::noise;
using benchdata::records;
using benchdata::text;

struct AppFolder {
  AppFolder() {
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvpackbench.", &root);
    folder = root + "/app";
    add("AppManifest.xml", text(600, 1));
    add("libbench.so", records(6 << 20, 2));
    // Integer division puts ten files in each folder: t0 to t9 go to part0, t39 goes to part3.
    for (int i = 0; i < 40; ++i)
      add("docs/part" + std::to_string(i / 10) + "/t" + std::to_string(i) + ".txt", text(400 << 10, i));
    for (int i = 0; i < 12; ++i) add("bin/n" + std::to_string(i) + ".bin", noise(1 << 20, i));
    for (int i = 0; i < 6; ++i) add("packed/p" + std::to_string(i) + ".gz", noise(1 << 20, 100 + i));
    for (int i = 0; i < 10; ++i) add("scans/s" + std::to_string(i) + ".pts", records(1 << 20, i));
    for (int i = 0; i < 300; ++i) add("res/small/f" + std::to_string(i) + ".cfg", text(4096, 1000 + i));
    // The package lies beside the app folder, not in it, so `zip -r .` never meets its own output,
    // and removing root takes both away.
    target = root + "/out.qpk";
  }
  ~AppFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Needs folder to be set. total sums the uncompressed sizes, which report() later turns into the
  // byte rate.
  void add(const std::string& name, const Bytes& content) {
    const std::string path = folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any packing starts.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    total += content.size();
  }
  std::string root, folder, target;
  std::uint64_t total = 0;
};

// Built by whichever benchmark calls it first, ahead of that benchmark's timed loop, then shared
// by both and removed at program exit.
AppFolder& app() {
  static AppFolder a;
  return a;
}

// Call it after the loop: it measures the package that the last iteration left at target. The rate
// counts input bytes, not packed ones, so a smaller package does not lower it.
void report(benchmark::State& state, const AppFolder& a) {
  yvplatform::FileInfo info;
  yvplatform::statPath(a.target, &info);
  state.counters["package_MB"] = static_cast<double>(info.size) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.total));
}

void BM_AppPackagePack(benchmark::State& state) {
  AppFolder& a = app();
  const auto folder = YV_1_1::Directory::fromString(YV_1_1::String(a.folder));
  const auto target = YV_1_1::File::fromString(YV_1_1::String(a.target));
  for (auto _ : state) {
    // `zip` updates an archive that already exists instead of making a new one, so the old package
    // has to go first. Both benchmarks pay for this removal inside the timed loop.
    std::filesystem::remove(a.target);
    if (uZ::AppPackage::pack(*folder, *target) != 0) state.SkipWithError("packing failed");
  }
  report(state, a);
}

// zip -q -r -8 <target> . in the app folder, by argument vector.
void BM_InfoZipR8(benchmark::State& state) {
  AppFolder& a = app();
  for (auto _ : state) {
    std::filesystem::remove(a.target);
    if (!benchdata::runPeer({"zip", "-q", "-r", "-8", a.target, "."}, a.folder)) state.SkipWithError("zip failed");
  }
  report(state, a);
}

// Wall-clock time is needed because zip works in a child process, whose CPU time would not show up
// in this one.
BENCHMARK(BM_AppPackagePack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_InfoZipR8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
