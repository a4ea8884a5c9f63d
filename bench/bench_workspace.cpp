// PTX import and workspace open of a 5,000 x 4,000 scan, against two baselines over the
// same file in the same run: counting its lines (what `wc -l` does) and a plain strtod
// loop over its numbers. Figures in MB/s of the PTX file (docs/performance.md).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file.h"
#include "ptxgen.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/ptxreader.h"

namespace {

namespace uZ = uZv7m5p1i3199t0;

struct Fixture {
  std::string dir, ptx, workspace;
  std::uint64_t bytes = 0;
  Fixture() {
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvbench", &dir);
    ptx = dir + "/big.ptx";
    workspace = dir + "/big.yvws";
    ptxgen::Options o;
    o.columns = 5000;
    o.rows = 4000;
    o.color = true;
    ptxgen::writePtx(ptx, o);
    yvplatform::FileInfo info;
    if (yvplatform::statPath(ptx, &info)) bytes = info.size;
    const int id = uZ::Models::instance()->newContext(L"bench", true, false, 0);
    uZ::importPtx(*uZ::Models::instance()->context(id), ptx);
    uZ::ModelStorage(true).save(*uZ::Models::instance()->context(id), YV_1_1::String::fromUTF8(workspace));
    uZ::Models::instance()->rmContext(id);
  }
  ~Fixture() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

void setRate(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().bytes));
}

void BM_LineCount(benchmark::State& state) {
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  for (auto _ : state) {
    std::FILE* f = std::fopen(fixture().ptx.c_str(), "rb");
    std::size_t lines = 0, n;
    while ((n = std::fread(buf.get(), 1, 1 << 20, f)) > 0)
      for (const char* p = buf.get(); (p = static_cast<const char*>(std::memchr(p, '\n', buf.get() + n - p))); ++p)
        ++lines;
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
  setRate(state);
}

void BM_StrtodLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(fixture().ptx.c_str(), "rb");
    char line[256];
    double sum = 0;
    while (std::fgets(line, sizeof line, f)) {
      char* p = line;
      for (char* end; (sum += std::strtod(p, &end)), end != p; p = end) {
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  setRate(state);
}

void BM_PtxImport(benchmark::State& state) {
  for (auto _ : state) {
    uZ::PtxResult r = uZ::PtxReader::read(fixture().ptx);
    benchmark::DoNotOptimize(r.scans.size());
  }
  setRate(state);
}

void BM_WorkspaceOpen(benchmark::State& state) {
  for (auto _ : state) {
    const int id = uZ::Models::instance()->newContext(L"open", true, false, 0);
    auto root = uZ::ModelStorage(true, uZ::Models::instance()->context(id))
                    .load(YV_1_1::String::fromUTF8(fixture().workspace), false, false, -1);
    benchmark::DoNotOptimize(root.get());
    uZ::Models::instance()->rmContext(id);
  }
  setRate(state);
}

}  // namespace

BENCHMARK(BM_LineCount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrtodLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PtxImport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WorkspaceOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
