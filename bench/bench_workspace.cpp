// PTX import and workspace open of a generated scan with colour, against baselines over the
// same files in the same run: reading the PTX file whole (what a warm `cat` does), counting
// its lines (what `wc -l` does), a plain strtod loop over its numbers, and one read of the
// point file into memory (the least an open can do). Every fixture is built before the
// first benchmark runs and removed when the program ends. 2,000 x 1,500 points by default,
// 5,000 x 4,000 (20 million, a PTX file of 900 MB) with --full. Figures in
// docs/performance.md.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "benchdata.h"
#include "platform/file.h"
#include "ptxgen.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/ptxreader.h"

namespace {

namespace uZ = uZv7m5p1i3199t0;

constexpr std::size_t kPiece = std::size_t{1} << 20;

struct Fixture {
  benchdata::Folder dir{"yvbench"};
  std::string ptx, workspace, points;
  std::uint64_t bytes = 0, pointBytes = 0;

  Fixture(std::uint32_t columns, std::uint32_t rows) {
    ptx = dir.path() + "/big.ptx";
    workspace = dir.path() + "/big.yvws";
    ptxgen::Options o;
    o.columns = columns;
    o.rows = rows;
    o.color = true;
    ptxgen::writePtx(ptx, o);
    yvplatform::FileInfo info;
    if (yvplatform::statPath(ptx, &info)) bytes = info.size;
    const int id = uZ::Models::instance()->newContext(L"bench", true, false, 0);
    uZ::importPtx(*uZ::Models::instance()->context(id), ptx);
    uZ::ModelStorage(true).save(*uZ::Models::instance()->context(id), YV_1_1::String::fromUTF8(workspace));
    uZ::Models::instance()->rmContext(id);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().extension() == ".points") points = e.path().string();
    if (yvplatform::statPath(points, &info)) pointBytes = info.size;
  }
};

Fixture* g_fixture = nullptr;

void setRate(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fixture->bytes));
}

// Calls use(buffer, n) for each 1 MiB piece of the PTX file.
template <class Use>
void readPieces(Use use) {
  static std::unique_ptr<char[]> buf(new char[kPiece]);
  std::FILE* f = std::fopen(g_fixture->ptx.c_str(), "rb");
  for (std::size_t n; (n = std::fread(buf.get(), 1, kPiece, f)) > 0;) use(buf.get(), n);
  std::fclose(f);
}

void BM_ReadWhole(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t bytes = 0;
    readPieces([&](const char*, std::size_t n) { bytes += n; });
    benchmark::DoNotOptimize(bytes);
  }
  setRate(state);
}

void BM_LineCount(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t lines = 0;
    readPieces([&](const char* b, std::size_t n) {
      for (const char* p = b; (p = static_cast<const char*>(std::memchr(p, '\n', b + n - p))); ++p) ++lines;
    });
    benchmark::DoNotOptimize(lines);
  }
  setRate(state);
}

void BM_StrtodLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(g_fixture->ptx.c_str(), "rb");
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
    uZ::PtxResult r = uZ::PtxReader::read(g_fixture->ptx);
    benchmark::DoNotOptimize(r.scans.size());
  }
  setRate(state);
}

// The open's least work: the point file read once into fresh memory.
void BM_ReadPointFile(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> records(new std::uint8_t[g_fixture->pointBytes]);
    std::size_t got = 0;
    yvplatform::FileHandle::openForRead(g_fixture->points)->readAt(0, records.get(), g_fixture->pointBytes, &got);
    benchmark::DoNotOptimize(records[got / 2]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fixture->pointBytes));
}

void BM_WorkspaceOpen(benchmark::State& state) {
  for (auto _ : state) {
    const int id = uZ::Models::instance()->newContext(L"open", true, false, 0);
    auto root = uZ::ModelStorage(true, uZ::Models::instance()->context(id))
                    .load(YV_1_1::String::fromUTF8(g_fixture->workspace), false, false, -1);
    if (!root) state.SkipWithError("the workspace does not open");
    uZ::Models::instance()->rmContext(id);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fixture->pointBytes));
}

}  // namespace

BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LineCount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrtodLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PtxImport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadPointFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WorkspaceOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  const bool full = benchdata::takeFlag(argc, argv, "--full");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Fixture fixture(full ? 5000 : 2000, full ? 4000 : 1500);  // before the clock runs; removed at exit
  g_fixture = &fixture;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_fixture = nullptr;
  return 0;
}
