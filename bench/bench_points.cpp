// Scan point reads over a 2,000 x 1,500 scan (5,000 x 4,000, 20 million cells, with --full;
// the generator's room with its cells without return) in global coordinates, each against a
// hand-written loop over the same records with the same transformation, in the same run: getPoints of the whole grid against a
// loop that fills the same arrays, and the scan iterator against a loop that visits every
// point with return. Also the memory a loaded scan takes beyond its records. Figures in
// docs/performance.md.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "benchdata.h"
#include "platform/file.h"
#include "private_files/yvscanimpl.h"
#include "private_files/yvworkspaceimpl.h"
#include "ptxgen.h"
#include "uzlib/models.h"
#include "uzlib/pointset.h"
#include "yvscan.h"

namespace {

namespace uZ = uZv7m5p1i3199t0;
using namespace YV_1_1;

// The scan's size: 2,000 x 1,500 by default, 5,000 x 4,000 with --full.
std::uint32_t g_columns = 2000, g_rows = 1500;

struct Fixture {
  benchdata::Folder folder{"yvbenchpts"};
  std::string dir = folder.path();
  ptxgen::Options options;
  SmartPtr<uZ::PtSetObject> object;
  SmartPtr<YVScan> scan;
  Mat4d<double> m;
  int context = -1;

  Fixture() {
    // Freed arrays stay with the process for the next call, as in an app that reads again
    // and again: the loops below then measure the reads, not the kernel's page faults.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    options.columns = g_columns;
    options.rows = g_rows;
    options.color = true;
    const double yaw = options.yawDegrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(yaw), s = std::sin(yaw);
    const double t[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, options.tx, options.ty, options.tz, 1};
    std::memcpy(m.m, t, sizeof t);
    // The records as an import makes them, written where a load reads them back from.
    const std::uint64_t cells = std::uint64_t{g_columns} * g_rows;
    std::unique_ptr<std::uint8_t[]> records(new std::uint8_t[cells * uZ::ScanRecord::Bytes]);
    for (std::uint32_t row = 0; row < g_rows; ++row) {
      for (std::uint32_t column = 0; column < g_columns; ++column) {
        const ptxgen::Cell cell = ptxgen::cellAt(options, column, row);
        uZ::ScanRecord r({float(cell.x), float(cell.y), float(cell.z)},
                         {std::uint8_t(cell.r), std::uint8_t(cell.g), std::uint8_t(cell.b), uZ::ScanRecord::ColorFlag},
                         PackedNormal());
        std::memcpy(records.get() + (std::uint64_t{row} * g_columns + column) * uZ::ScanRecord::Bytes, r.data(),
                    uZ::ScanRecord::Bytes);
      }
    }
    const std::string file = dir + "/records";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(records.get(), 1, cells * uZ::ScanRecord::Bytes, f);
    std::fclose(f);
    SmartPtr<uZ::PointSet> set(new uZ::PointSet(g_columns, g_rows, m));
    const std::uint64_t checksum = uZ::dataChecksum(records.get(), cells * uZ::ScanRecord::Bytes);
    set->getPointData().adopt(std::move(records));
    set->getPointData().setBacking({yvplatform::FileHandle::openForRead(file), 0, checksum, "bench"});
    object = SmartPtr<uZ::PtSetObject>(new uZ::PtSetObject());
    object->setPointSet(set);
    context = uZ::Models::instance()->newContext(L"bench", true, false, 0);
    SmartPtr<YVWorkspace::YVWorkspaceImpl> ws(
        new YVWorkspace::YVWorkspaceImpl(uZ::Models::instance()->context(context)));
    scan = SmartPtr<YVScan>(new YVScan(*new YVScanImpl(object, ws)));
  }
  ~Fixture() {
    scan.reset();
    object.reset();
    uZ::Models::instance()->rmContext(context);
  }

  const std::uint8_t* records() const { return object->getPointSet()->getPointData().bytes(); }
};

Fixture* g_fixture = nullptr;
Fixture& fixture() { return *g_fixture; }

// The hand-written conversion of one record (what a careful app would write itself).
inline YVPointXYZRGB byHand(const std::uint8_t* record, const double* m) {
  float p[3];
  std::memcpy(p, record, sizeof p);
  const std::uint8_t* color = record + 14;
  if (p[0] == 0 && p[1] == 0 && p[2] == 0) return YVPointXYZRGB(0, 0, 0, color[0], color[1], color[2]);
  const double x = p[0], y = p[1], z = p[2];
  return YVPointXYZRGB(m[12] + z * m[8] + y * m[4] + x * m[0], m[13] + z * m[9] + y * m[5] + x * m[1],
                       m[14] + z * m[10] + y * m[6] + x * m[2], color[0], color[1], color[2]);
}

// What both walks do with each point: every field counts, so no loop can skip a part of
// the conversion.
inline double use(YVPointXYZRGB p) { return p.getX() + p.getY() + p.getZ() + p.getR() + p.getG() + p.getB(); }

void setRate(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * g_columns * g_rows);
}

void BM_GetPointsWholeGrid(benchmark::State& state) {
  YVArray<YVArray<YVPointXYZRGB>> points;
  const RECT all{0, 0, LONG(g_columns), LONG(g_rows)};
  fixture().scan->getPoints(all, points);  // warm-up, untimed
  for (auto _ : state) {
    if (fixture().scan->getPoints(all, points) != YVMessages::YV_OK) state.SkipWithError("getPoints failed");
    benchmark::DoNotOptimize(points[g_rows / 2][g_columns / 2]);
  }
  setRate(state);
}

void handFill(YVArray<YVArray<YVPointXYZRGB>>& points) {
  const std::uint8_t* records = fixture().records();
  const double* m = fixture().m.m;
  points.resize(g_rows);
  for (std::uint32_t row = 0; row < g_rows; ++row) {
    YVArray<YVPointXYZRGB>& line = points[row];
    line.resize(g_columns);
    const std::uint8_t* r = records + std::uint64_t{row} * g_columns * uZ::ScanRecord::Bytes;
    for (std::uint32_t c = 0; c < g_columns; ++c) line[c] = byHand(r + std::uint64_t{c} * uZ::ScanRecord::Bytes, m);
  }
}

void BM_HandLoopWholeGrid(benchmark::State& state) {
  YVArray<YVArray<YVPointXYZRGB>> points;
  handFill(points);  // warm-up, untimed
  for (auto _ : state) {
    handFill(points);
    benchmark::DoNotOptimize(points[g_rows / 2][g_columns / 2]);
  }
  setRate(state);
}

void BM_ScanIterator(benchmark::State& state) {
  for (auto _ : state) {
    SmartPtr<YVPointIterator> it = fixture().scan->iterator();
    double sum = 0;
    while (it->next()) sum += use(it->currentPoint());
    benchmark::DoNotOptimize(sum);
  }
  setRate(state);
}

void BM_HandLoopIterate(benchmark::State& state) {
  const std::uint8_t* records = fixture().records();
  const double* m = fixture().m.m;
  const std::uint64_t cells = std::uint64_t{g_columns} * g_rows;
  for (auto _ : state) {
    double sum = 0;
    for (std::uint64_t i = 0; i < cells; ++i) {
      const std::uint8_t* r = records + i * uZ::ScanRecord::Bytes;
      float p[3];
      std::memcpy(p, r, sizeof p);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      sum += use(byHand(r, m));
    }
    benchmark::DoNotOptimize(sum);
  }
  setRate(state);
}

std::uint64_t residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return std::uint64_t(resident) * std::uint64_t(sysconf(_SC_PAGESIZE));
}

// Resident memory that a load of the scan adds, per point (the records take 18 bytes).
void BM_LoadedScanMemory(benchmark::State& state) {
  SmartPtr<YVScan> scan = fixture().scan;
  // Memory freed by an unload goes back to the system at once here, so that a load shows
  // what it really takes.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  malloc_trim(0);
  const struct Restore {
    ~Restore() {
      mallopt(M_MMAP_THRESHOLD, 1 << 30);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
  } restore;
  double perPoint = 0;
  for (auto _ : state) {
    scan->unloadData();
    const std::uint64_t before = residentBytes();
    if (scan->loadData() != YVMessages::YV_OK) state.SkipWithError("load failed");
    perPoint = double(residentBytes() - before) / (double(g_columns) * g_rows);
  }
  state.counters["bytes_per_point"] = perPoint;
  state.counters["record_bytes"] = double(uZ::ScanRecord::Bytes);
}

}  // namespace

// First, while no other large block lives in the process.
BENCHMARK(BM_LoadedScanMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetPointsWholeGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HandLoopWholeGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanIterator)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HandLoopIterate)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  if (benchdata::takeFlag(argc, argv, "--full")) g_columns = 5000, g_rows = 4000;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Fixture fixture;  // before the clock runs; removed at exit
  g_fixture = &fixture;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_fixture = nullptr;
  return 0;
}
