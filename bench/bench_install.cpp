// Installing an app package of 2,000 small files (1 to 4 KB of text in 20 folders, packed
// by AppPackage::pack) against Info-ZIP `unzip -q` of the same package into an empty
// folder, in the same run: the installer program as the app manager runs it (a temporary
// folder, the unpacking, one sync of the file system, the rename into place), and
// AppPackage::unpack alone, in this process. The ratios are the figures of
// docs/performance.md ("Installing").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/apppackage.h"
#include "benchdata.h"
#include "benchpeers.h"
#include "platform/file.h"
#include "yvbase/filesystem.h"

namespace {

using benchdata::Bytes;

struct Package {
  Package() {
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvinstallbench.", &root);
    const std::string app = root + "/app";
    add(app, "AppManifest.xml", Bytes(kManifest.begin(), kManifest.end()));
    add(app, "libbench.so", benchdata::records(64 << 10, 1));
    for (int i = 0; i < 1998; ++i)
      add(app, "res/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt",
          benchdata::text(1024 + (i * 1543) % 3072, 5000 + i));
    file = root + "/bench.qpk";
    ok = uZ::AppPackage::pack(*YV_1_1::Directory::fromString(YV_1_1::String(app)),
                              *YV_1_1::File::fromString(YV_1_1::String(file))) == 0;
    target = root + "/Apps/Bench";
    yvplatform::makeFolders(root + "/Apps");
  }
  ~Package() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void add(const std::string& app, const std::string& name, const Bytes& content) {
    const std::string path = app + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    yvplatform::writeFileReplacing(path, content.data(), content.size());
    total += content.size();
  }
  static constexpr std::string_view kManifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppManifest name=\"Bench\">\n"
      "  <attr key=\"app_dll\">libbench.so</attr>\n</AppManifest>\n";
  std::string root, file, target;
  std::uint64_t total = 0;
  bool ok = false;
};

Package& package() {
  static Package p;
  return p;
}

// One way of putting the package's files into `target`, which does not exist yet.
template <bool (*Install)(const Package&)>
void install(benchmark::State& state) {
  Package& p = package();
  if (!p.ok) {
    state.SkipWithError("the package could not be packed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(p.target, ec);
    state.ResumeTiming();
    if (!Install(p)) state.SkipWithError("installing failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.total));
}

bool runInstaller(const Package& p) { return benchdata::runPeer({YV_APP_INSTALLER, "-install", p.file, p.target}); }

bool unpackHere(const Package& p) {
  return yvplatform::makeFolder(p.target) &&
         uZ::AppPackage::unpack(*YV_1_1::File::fromString(YV_1_1::String(p.file)),
                                *YV_1_1::Directory::fromString(YV_1_1::String(p.target))) == 0;
}

bool runUnzip(const Package& p) { return benchdata::runPeer({"unzip", "-q", p.file, "-d", p.target}); }

void BM_AppInstaller(benchmark::State& state) { install<runInstaller>(state); }
void BM_AppPackageUnpack(benchmark::State& state) { install<unpackHere>(state); }
void BM_UnzipQ(benchmark::State& state) { install<runUnzip>(state); }

BENCHMARK(BM_AppInstaller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppPackageUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipQ)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
